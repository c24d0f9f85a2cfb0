// How long the next group of mutations waits for others to join it. A commit waits for
// the disk with the main thread held, once per group: while many connections write at
// once, groups that start at once take one or two mutations each and those waits fill a
// quarter of the thread's time. Spaced a few commits' length apart, a group takes in
// what arrived meanwhile, so the disk is waited on at most about a fifth of the time.
// A connection writing alone never waits: its next mutation comes after its answer.

/** Groups start at least this many average commits apart while others write. */
const SPACING_IN_COMMITS = 5;
/** The longest a mutation waits for its group to start. */
export const MAX_SPACING_MS = 20;

export class CommitPacing {
  private averageMs = 0;
  private lastStart = -Infinity;
  private lastCallers = new Set<string>();

  constructor(private readonly now: () => number = () => performance.now()) {}

  /** A group of mutations from these callers starts now. */
  started(callers: Iterable<string>) {
    this.lastStart = this.now();
    this.lastCallers = new Set(callers);
  }

  /** A commit took `ms`, the disk's wait included. */
  committed(ms: number) {
    this.averageMs = this.averageMs === 0 ? ms : 0.8 * this.averageMs + 0.2 * ms;
  }

  /** Milliseconds the group that `caller`'s mutation opens waits before it starts (0: at the next turn). */
  wait(caller: string): number {
    if (this.lastCallers.has(caller)) return 0;
    const spacing = Math.min(MAX_SPACING_MS, SPACING_IN_COMMITS * this.averageMs);
    return Math.max(0, this.lastStart + spacing - this.now());
  }
}
