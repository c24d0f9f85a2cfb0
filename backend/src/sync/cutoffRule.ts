// When a touched shared result is worth computing alone before its dependents run.
// Checking first pays only where the value often comes out the same (presence on a
// heartbeat): for one that changes with every touch (a space's page on each message)
// the check is a step every dependent waits for, in vain. Every computation after a
// touch is heard of, whether by a check or by a dependent's run, so a result that
// comes out the same again is checked from then on: no probing is needed.

/** Checked while one of its last this many computations after a touch came out unchanged. */
export const CHECK_WINDOW = 8;

/** Computations after a touch since the last one that came out unchanged; never one yet. */
export const NEVER_UNCHANGED = Number.POSITIVE_INFINITY;

export const afterComputation = (sinceUnchanged: number, unchanged: boolean): number => (unchanged ? 0 : sinceUnchanged + 1);

export const worthChecking = (sinceUnchanged: number): boolean => sinceUnchanged < CHECK_WINDOW;

// A shared result is often touched by kinds of commit that fare differently: a space's
// page always changes on a message and mostly stays the same on a read mark. One
// history for both kept the checks going on every message; each kind keeps its own.

/** Kinds of touch a shared result keeps a history for; the one heard of least lately gives way. */
export const KINDS_KEPT = 4;

/** Per kind of touch (see `kindOf`): computations since one came out unchanged. */
export type CutoffHistory = Map<string, number>;

/** A kind of touch: the tables whose writes reached the result's reads. */
export const kindOf = (tables: Iterable<string>): string => [...tables].sort().join(",");

export const worthCheckingKind = (history: CutoffHistory, kind: string): boolean => worthChecking(history.get(kind) ?? NEVER_UNCHANGED);

export function afterComputationOf(history: CutoffHistory, kind: string, unchanged: boolean) {
  const since = afterComputation(history.get(kind) ?? NEVER_UNCHANGED, unchanged);
  // Filed last: the map's order is the order heard of.
  history.delete(kind);
  history.set(kind, since);
  if (history.size > KINDS_KEPT) history.delete(history.keys().next().value!);
}
