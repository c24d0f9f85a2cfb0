// System transactions (uploads, scheduler and resend bookkeeping) and the one rule
// for writes a function asks for: inside a mutation they join its transaction, from
// an action they commit on their own. They commit on the main thread's connection, under
// the same lock as the groups of mutations on the writer thread's: they are closures over
// this thread's state and rare, so one writer at a time costs nothing, and the clock goes
// back and forth with each group (see writerLink).
import type { Store, Write } from "../storage.js";
import type { Mutex } from "../mutex.js";
import type { Exec } from "./exec.js";

export type CommitListener = (ts: bigint, writes: Write[]) => void;

export class SystemWrites {
  constructor(
    private readonly store: Store,
    private readonly lock: Mutex,
    private readonly onCommit: CommitListener,
  ) {}

  /** Runs `fn` as a small system transaction; the caller holds no lock. Resolves once the commit is on disk. */
  async run<T>(fn: () => T): Promise<T> {
    const { result, ts } = await this.lock.run(() => this.locked(fn));
    await this.store.durable(ts);
    return result;
  }

  /** Runs `fn` as a small system transaction; the caller holds the lock. */
  private locked<T>(fn: () => T): { result: T; ts: bigint } {
    this.store.begin();
    try {
      const result = fn();
      const { ts, writes } = this.store.commit();
      if (writes.length) this.onCommit(ts, writes);
      return { result, ts };
    } catch (e) {
      this.store.rollback();
      throw e;
    }
  }

  /** Runs `fn` inside the running mutation's transaction, or else as a system write. */
  async from<T>(exec: Exec, fn: () => T): Promise<T> {
    return exec.kind === "mutation" ? fn() : this.run(fn);
  }
}
