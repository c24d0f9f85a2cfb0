// How long the next group of mutations waits for others to join it. A commit waits for
// the disk with the main thread held, once per group: while many connections write at
// once, each now and then, groups that start at once take one or two mutations each and
// those waits fill a quarter of the thread's time. Spaced a few commits' length apart, a
// group takes in what arrived meanwhile, so the disk is waited on at most about a fifth
// of the time. A connection whose last mutation was just in a group never waits: it
// writes one after another, each after the answer to the one before, alone or with
// others doing the same, and the group its next one opens cannot gather more by waiting.

/** Groups start at least this many average commits apart while others write. */
const SPACING_IN_COMMITS = 5;
/** The longest a mutation waits for its group to start. */
export const MAX_SPACING_MS = 20;
/** A caller counts as writing one after another when its last mutation's group started within one to two of these. */
const RECENT_MS = 2 * MAX_SPACING_MS;

export class CommitPacing {
  private averageMs = 0;
  private lastStart = -Infinity;
  /** Callers of groups started since `recentSince`, and in the span before. */
  private recent = new Set<string>();
  private before = new Set<string>();
  private recentSince = -Infinity;

  constructor(private readonly now: () => number = () => performance.now()) {}

  /** A group of mutations from these callers starts now. */
  started(callers: Iterable<string>) {
    this.lastStart = this.now();
    this.age();
    for (const c of callers) this.recent.add(c);
  }

  /** A commit took `ms`, the disk's wait included. */
  committed(ms: number) {
    this.averageMs = this.averageMs === 0 ? ms : 0.8 * this.averageMs + 0.2 * ms;
  }

  /** Milliseconds the group that `caller`'s mutation opens waits before it starts (0: at the next turn). */
  wait(caller: string): number {
    this.age();
    if (this.recent.has(caller) || this.before.has(caller)) return 0;
    const spacing = Math.min(MAX_SPACING_MS, SPACING_IN_COMMITS * this.averageMs);
    return Math.max(0, this.lastStart + spacing - this.now());
  }

  private age() {
    const now = this.now();
    if (now - this.recentSince < RECENT_MS) return;
    this.before = now - this.recentSince < 2 * RECENT_MS ? this.recent : new Set();
    this.recent = new Set();
    this.recentSince = now;
  }
}
