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
