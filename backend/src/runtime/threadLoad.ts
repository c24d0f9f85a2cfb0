// How busy this thread's event loop was lately: the share of the last window it spent
// running code rather than waiting for input. Sampled on a timer, read for free.
import { performance, type EventLoopUtilization } from "node:perf_hooks";

const WINDOW_MS = 50;

export class ThreadLoad {
  /** Busy share of the last window, 0 to 1. */
  busy = 0;
  private last: EventLoopUtilization;
  private timer: NodeJS.Timeout;

  constructor() {
    this.last = performance.eventLoopUtilization();
    this.timer = setInterval(() => {
      const now = performance.eventLoopUtilization();
      this.busy = performance.eventLoopUtilization(now, this.last).utilization;
      this.last = now;
    }, WINDOW_MS);
    this.timer.unref();
  }

  close() {
    clearInterval(this.timer);
  }
}

/**
 * Workers allowed to run at once when the thread that ships their results is `busy`:
 * all of them while it has room, fewer as it fills, one at the least. Results it cannot
 * ship in time would only be replaced by newer ones, and its own work (writes) comes first.
 */
export function workersAllowed(size: number, busy: number): number {
  const FREE = 0.6;
  const FULL = 0.9;
  if (busy <= FREE) return size;
  if (busy >= FULL) return 1;
  return Math.max(1, Math.round(size - ((size - 1) * (busy - FREE)) / (FULL - FREE)));
}
