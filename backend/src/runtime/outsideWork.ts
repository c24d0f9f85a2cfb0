// Slow work whose answer depends only on its inputs (hashing a password), asked for
// by a mutation. A mutation runs inside the one write lock, so awaiting such work
// there would hold every other writer for its whole length. Instead the run asks,
// stops, and is rolled back; the work is done outside the lock; then the mutation
// runs again and finds the answer ready. The key names the inputs in full, so an
// answer is only reused for the very same question.

/** Rounds of asking before a run that keeps asking for new work gets it done in place. */
const MAX_ROUNDS = 3;

type Settled = { ok: true; value: unknown } | { ok: false; error: Error };

/** Thrown into a run that asked for work not done yet: the run is discarded. */
export class WorkOutside extends Error {
  constructor() {
    super("This run waits for work done outside the transaction.");
  }
}

/** One mutation's work outside the lock, across its runs. */
export class OutsideWork {
  private readonly ready = new Map<string, Settled>();
  private readonly wanted = new Map<string, () => Promise<unknown>>();
  private rounds = 0;

  /** Whether the last run asked for work it has no answer to: that run must not count. */
  get waiting(): boolean {
    return this.wanted.size > 0;
  }

  /** The answer of `work` for this run: done before, or asked for (and the run stopped). */
  take(key: string, work: () => Promise<unknown>): Promise<unknown> {
    const done = this.ready.get(key);
    if (done) {
      this.ready.delete(key);
      return done.ok ? Promise.resolve(done.value) : Promise.reject(done.error);
    }
    if (this.rounds >= MAX_ROUNDS) return work();
    this.wanted.set(key, work);
    return Promise.reject(new WorkOutside());
  }

  /** Does the work the last run asked for; call it outside the lock. Never fails. */
  async settle(): Promise<void> {
    const wanted = [...this.wanted];
    this.wanted.clear();
    this.rounds++;
    await Promise.all(
      wanted.map(async ([key, work]) => {
        try {
          this.ready.set(key, { ok: true, value: await work() });
        } catch (error) {
          this.ready.set(key, { ok: false, error: error instanceof Error ? error : new Error(String(error)) });
        }
      }),
    );
  }
}
