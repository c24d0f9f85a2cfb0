// The process's real clock and randomness, taken before the function sandbox
// replaces the globals with per-call frozen versions.
export const realNow: () => number = Date.now.bind(Date);
export const realRandom: () => number = Math.random.bind(Math);

/** A clock that reads alike on every thread (epoch ms, finer than Date.now). */
export function epochMs(): number {
  return performance.timeOrigin + performance.now();
}
