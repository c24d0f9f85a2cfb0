// When a touched shared result is worth computing alone before its dependents run.
// Checking first pays only where the value often comes out the same (presence on a
// heartbeat): for one that changes with every touch (a space's page on each message)
// the check is a step every dependent waits for, in vain. Every computation after a
// touch is heard of, whether by a check or by a dependent's run, so a result that
// comes out the same again is checked from then on: no probing is needed.

import { MIN_SHARE } from "../runtime/shareSize.js";

/** Checked while one of its last this many computations after a touch came out unchanged. */
export const CHECK_WINDOW = 8;

/** Computations after a touch since the last one that came out unchanged; never one yet. */
export const NEVER_UNCHANGED = Number.POSITIVE_INFINITY;

export const afterComputation = (sinceUnchanged: number, unchanged: boolean): number => (unchanged ? 0 : sinceUnchanged + 1);

export const worthChecking = (sinceUnchanged: number): boolean => sinceUnchanged < CHECK_WINDOW;

/**
 * Dependents from which a touched shared result is computed once ahead of them all the
 * same, and its text handed to every worker: more than one share's worth run side by
 * side on several workers, and each worker computed it again for its own.
 */
export const AHEAD_DEPENDENTS = MIN_SHARE + 1;

/** Whether a touched shared result is computed alone before its dependents run. */
export const computedAhead = (sinceUnchanged: number, dependents: number): boolean => worthChecking(sinceUnchanged) || dependents >= AHEAD_DEPENDENTS;
