// The commit path. Mutations that arrive together run one after another inside a
// single SQLite transaction (each in its own savepoint) and share one commit, so the
// sync is paid once per group; no caller hears of success before the disk has that
// commit. The next group runs meanwhile. A resent copy of an applied mutation answers
// with the first outcome. A
// mutation that asks for slow pure work (see outsideWork) leaves the group, and
// runs again in a later one once that work is done outside the lock.
import type { Store } from "../storage.js";
import type { Mutex } from "../mutex.js";
import type { ResendLog } from "../resends.js";
import { randomHex } from "../random.js";
import { newExec } from "./exec.js";
import type { Invoker } from "./invoke.js";
import type { CommitListener } from "./writes.js";
import type { Identity, JSONValue, Outcome } from "./types.js";
import { logFailure, thrownStack } from "../failures.js";
import { OutsideWork, WorkOutside } from "./outsideWork.js";
import { timeline } from "../timeline.js";

export type MutationOptions = {
  allowInternal?: boolean;
  dedup?: { session: string; request: number };
  beforeCommit?: () => void;
  /** Called right after the commit of a mutation that succeeded, before its sync: what may start before the answer. */
  committed?: () => void;
  /** Called with the outcome once it is final (its commit on disk), before the group's `afterGroup`. */
  reply?: (outcome: Outcome & { ts: bigint }) => void;
};

type PendingMutation = {
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  opts: MutationOptions;
  resolve: (outcome: Outcome & { ts: bigint }) => void;
  /** Work done outside the lock for earlier runs of this mutation. */
  outside?: OutsideWork;
};

/** A mutation of the group that left it to wait for work outside the lock. */
const LEFT = Symbol("left the group");

/** A group member's outcome as it stands before the commit; `applied` is recorded against resends. */
type GroupResult = (Outcome & { applied?: string; ts?: bigint }) | typeof LEFT;

/** Largest group: later arrivals wait for the next one. */
const MAX_GROUP = 256;

export type MutationGroupsOptions = {
  store: Store;
  lock: Mutex;
  invoker: Invoker;
  resends: ResendLog;
  /** Called inside the lock after every commit that wrote something. */
  onCommit: CommitListener;
  /** Runs once a group's commit is on disk and every caller has its outcome. */
  afterGroup?: () => Promise<void>;
  log: (line: string) => void;
};

export class MutationGroups {
  private pending: PendingMutation[] = [];
  private scheduled = false;
  /** Groups committed, the mutations they held, and the time spent in their commits, for the health check. */
  readonly counts = { groups: 0, mutations: 0, commitMs: 0 };

  constructor(private readonly o: MutationGroupsOptions) {}

  run(udfPath: string, args: JSONValue, identity: Identity | null, opts: MutationOptions = {}): Promise<Outcome & { ts: bigint }> {
    return new Promise((resolve) => {
      this.pending.push({ udfPath, args, identity, opts, resolve });
      this.schedule();
    });
  }

  private schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    // One turn of the event loop first, so that mutations already on the wire join the group.
    setImmediate(() => {
      this.scheduled = false;
      void this.o.lock.run(() => this.runGroup());
    });
  }

  private settle(m: PendingMutation, outcome: Outcome & { ts: bigint }) {
    try {
      m.opts.reply?.(outcome);
    } catch (e) {
      // One caller's failure to take its answer must not keep the others from theirs.
      this.o.log(`reply failed: ${thrownStack(e)}`);
    }
    m.resolve(outcome);
  }

  /** Does the work `m` asked for, outside the lock, then queues `m` to run again. */
  private afterWork(m: PendingMutation, outside: OutsideWork) {
    void outside.settle().then(() => {
      this.pending.push({ ...m, outside });
      this.schedule();
    });
  }

  private async runGroup() {
    const { store, invoker } = this.o;
    const batch = this.pending.splice(0, MAX_GROUP);
    if (batch.length === 0) return;
    const results: GroupResult[] = [];
    /** Work the group's committed mutations hold for after the disk has their commit. */
    const afterCommit: (() => Promise<void>)[] = [];
    /** Deduplicated requests of this group by key: a copy that arrives while the first is still in the group is answered with its outcome. */
    const inGroup = new Map<string, number>();
    const began = performance.now();
    /** The group's longest run, for the timeline. */
    let longest = { f: "", ms: 0 };
    store.begin();
    for (const [i, m] of batch.entries()) {
      if (m.opts.dedup) {
        const { session, request } = m.opts.dedup;
        const key = JSON.stringify([session, request]);
        const earlier = inGroup.get(key);
        const first = earlier === undefined ? undefined : results[earlier];
        if (first !== undefined && first !== LEFT) {
          const { applied: _applied, ...outcome } = first;
          results.push(outcome);
          continue;
        }
        inGroup.set(key, i);
        const seen = store.appliedMutation(session, request);
        if (seen) {
          store.touchApplied(session, request);
          results.push({ ok: true, value: JSON.parse(seen.result) as JSONValue, ts: seen.ts });
          continue;
        }
      }
      const exec = newExec("mutation", m.udfPath, m.identity);
      const outside = (exec.outside = m.outside ?? new OutsideWork());
      const saved = store.savepoint();
      const started = timeline ? performance.now() : 0;
      try {
        const result = await invoker.call(exec, m.udfPath, m.args, !!m.opts.allowInternal);
        if (outside.waiting) throw new WorkOutside();
        m.opts.beforeCommit?.();
        store.releaseSavepoint(saved);
        results.push({ ok: true, value: JSON.parse(result) as JSONValue, applied: result });
        afterCommit.push(...exec.afterCommit!);
      } catch (e) {
        store.rollbackSavepoint(saved);
        // Whatever the run made of the missing answer, it does not count.
        if (outside.waiting) {
          results.push(LEFT);
          this.afterWork(m, outside);
        } else results.push(invoker.failure(e, exec, exec.udfPath));
      } finally {
        exec.streams.clear();
        if (timeline && performance.now() - started > longest.ms) longest = { f: m.udfPath, ms: performance.now() - started };
      }
    }
    let ts: bigint;
    const committing = performance.now();
    let stored = committing;
    try {
      const committed = store.commit((ts) => {
        batch.forEach((m, i) => {
          const r = results[i];
          if (r !== LEFT && m.opts.dedup && r.ok && r.applied !== undefined) store.markApplied(m.opts.dedup.session, m.opts.dedup.request, r.applied, ts);
        });
        this.o.resends.drain();
      });
      this.counts.groups++;
      this.counts.mutations += batch.length;
      this.counts.commitMs += performance.now() - committing;
      stored = performance.now();
      ts = committed.ts;
      if (committed.writes.length) this.o.onCommit(ts, committed.writes);
      batch.forEach((m, i) => {
        const r = results[i];
        if (r !== LEFT && r.ok) m.opts.committed?.();
      });
    } catch (e) {
      store.rollback();
      logFailure(this.o.log, "commit failed", e);
      for (const [i, m] of batch.entries()) {
        if (results[i] === LEFT) continue;
        this.settle(m, { ok: false, message: `[Request ID: ${randomHex(8)}] Server Error: The change could not be stored.`, ts: store.ts });
      }
      // Mutations that arrived meanwhile still get their turn.
      if (this.pending.length) this.schedule();
      return;
    }
    // Its runs, its commit, and what the commit set off (invalidation).
    timeline?.span("group", began, { n: batch.length, runs: committing - began, commit: stored - committing, longest });
    if (this.pending.length) this.schedule();
    // The lock goes now; the answers wait for the disk.
    store.afterSync(ts, () => this.answer(batch, results, ts, afterCommit));
  }

  /** Once the group's commit is on disk: every caller's outcome, then the work held for it. */
  private answer(batch: PendingMutation[], results: GroupResult[], ts: bigint, afterCommit: (() => Promise<void>)[]) {
    batch.forEach((m, i) => {
      const r = results[i];
      if (r === LEFT) return;
      const { applied: _applied, ts: own, ...outcome } = r;
      this.settle(m, { ...outcome, ts: own ?? ts });
    });
    for (const work of afterCommit) void work().catch((e) => this.o.log(`after a commit: ${thrownStack(e)}`));
    // Transitions owed to the callers leave in the same turn as their answers.
    void this.o.afterGroup?.().catch((e) => this.o.log(`update failed: ${thrownStack(e)}`));
  }
}
