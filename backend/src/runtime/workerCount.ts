// How many query workers the backend runs: at most this many, started as queries wait.

/**
 * One core stays with the main thread, which takes every worker's results in and sends
 * them out; past three workers it is the limit, and more only take its CPU (8 cores:
 * 3 workers sustain more writes than 7, and a company of 1,000 members waited over twice
 * as long for a big space's messages with 4 as with 3: the main thread writes every
 * member's frame and files every result, whatever the workers add). On 4 cores, 3
 * workers still keep up with sustained writes where one falls seconds behind. `setting` (KIVO_QUERY_WORKERS)
 * overrides the rule when it is a whole number from 1 to 64.
 */
export function queryWorkers(parallelism: number, setting?: string): number {
  const set = Number(setting);
  if (setting && Number.isInteger(set) && set >= 1 && set <= 64) return set;
  const byHalf = Math.min(4, Math.ceil(parallelism / 2) - 1);
  return Math.max(1, byHalf, Math.min(3, parallelism - 1));
}
