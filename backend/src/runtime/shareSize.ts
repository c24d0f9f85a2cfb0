// How many waiting queries each worker is given at a time.

/** Most queries a share holds while the line is long. */
export const MAX_SHARE = 64;
/**
 * Fewest queries a worker is given while more wait: a commit that re-runs a few dozen
 * queries gives them to one or two workers, which then compute the shared results
 * those queries are built on once, not once per worker.
 */
export const MIN_SHARE = 24;
/** Most a share holds when that lets one round of shares take the whole line. */
const ROUND_SHARE = 96;

/**
 * The share of each of `workers` running at once, from `waiting` queries: the same for
 * each, so that a wave ends on every worker at about the same time. Cut at the usual
 * most, a wave a little over one round (a hundred members' list and rail on three
 * workers) left a few queries over, which then ran after a full share and doubled the
 * wait of the members they served. Longer lines go in even rounds of at most MAX_SHARE.
 */
export function shareSize(waiting: number, workers: number): number {
  const even = Math.ceil(waiting / Math.max(1, workers));
  if (even <= ROUND_SHARE) return Math.max(MIN_SHARE, even);
  const rounds = Math.ceil(even / MAX_SHARE);
  return Math.max(MIN_SHARE, Math.ceil(even / rounds));
}
