// How busy this thread's event loop was lately: the share of the last windows it spent
// running code rather than waiting for input. Sampled on a timer, read for free.
import { performance, type EventLoopUtilization } from "node:perf_hooks";

const WINDOW_MS = 50;
/** Weight of the newest window: a burst of one window does not count as a busy thread. */
const NEWEST = 0.25;

export class ThreadLoad {
  /** Busy share of the last few windows, 0 to 1. */
  busy = 0;
  private last: EventLoopUtilization;
  private timer: NodeJS.Timeout;

  constructor() {
    this.last = performance.eventLoopUtilization();
    this.timer = setInterval(() => {
      const now = performance.eventLoopUtilization();
      this.busy = smoothed(this.busy, performance.eventLoopUtilization(now, this.last).utilization);
      this.last = now;
    }, WINDOW_MS);
    this.timer.unref();
  }

  close() {
    clearInterval(this.timer);
  }
}

/** The load after a window that was `window` busy. */
export function smoothed(before: number, window: number): number {
  return before + NEWEST * (window - before);
}

/**
 * Workers allowed to run at once when the thread that ships their results is `busy`:
 * all of them until it is nearly full, fewer as it fills, one at the least. Held back
 * earlier, workers sat idle while thousands of queries waited and the thread still had
 * room; held back at the brim, results it cannot ship in time are not computed only to
 * be replaced by newer ones, and its own work (writes) keeps its turn.
 */
export function workersAllowed(size: number, busy: number): number {
  const FREE = 0.85;
  const FULL = 0.97;
  if (busy <= FREE) return size;
  if (busy >= FULL) return 1;
  return Math.max(1, Math.round(size - ((size - 1) * (busy - FREE)) / (FULL - FREE)));
}
