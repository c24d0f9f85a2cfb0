// The commit path. Mutations that arrive together run one after another inside a
// single SQLite transaction (each in its own savepoint) and share one commit, so the
// sync is paid once per group; no caller hears of success before the disk has that
// commit. The next group runs meanwhile. A resent copy of an applied mutation answers
// with the first outcome. A mutation that asks for slow pure work (see outsideWork)
// leaves the group, and runs again in a later one once that work is done outside the lock.
//
// The runs and the commit happen where the group's writer puts them (see groupRun, and
// writerLink for the writer thread); this thread keeps what surrounds them: the one
// lock shared with system writes, invalidation in commit order, the hooks and answers.
import type { Store, Write } from "../storage.js";
import type { Mutex } from "../mutex.js";
import type { Forgettable, ResendLog } from "../resends.js";
import { randomHex } from "../random.js";
import type { CommitListener } from "./writes.js";
import type { Identity, JSONValue, Outcome } from "./types.js";
import { thrownStack } from "../failures.js";
import { timeline } from "../timeline.js";
import { isLeft, runAfterCommit, runGroup, type GroupCall, type GroupRunOptions } from "./groupRun.js";

export type MutationOptions = {
  allowInternal?: boolean;
  dedup?: { session: string; request: number };
  /** A scheduled job the mutation runs: marked a success in the mutation's own commit. */
  completesJob?: string;
  /** Called right after the commit of a mutation that succeeded, before its sync: what may start before the answer. */
  committed?: () => void;
  /** Called with the outcome once it is final (its commit on disk), before the group's `afterGroup`. */
  reply?: (outcome: Outcome & { ts: bigint }) => void;
};

/** A member's outcome as a writer reports it; one that left the group runs again once `again` gives its work done outside. */
export type MemberReport = (Outcome & { ts?: bigint }) | { again: Promise<unknown> };

export type GroupReport =
  | {
      ok: true;
      ts: bigint;
      writes: Write[];
      results: MemberReport[];
      /** Runs the work the group holds for after its commit is on disk. */
      afterDurable: (() => void) | null;
      runsMs: number;
      commitMs: number;
      longest: { f: string; ms: number };
    }
  /** Rolled back: `results` where the runs are known (a commit that failed), none where the writer stopped. */
  | { ok: false; message: string; results: MemberReport[] | null };

/** Runs a group and commits it; the caller holds the lock. `outside`: a reference to work done outside the lock, as the writer gave it. */
export type GroupWriter = {
  /** Whether the runs leave this thread free. */
  readonly offThread: boolean;
  run(calls: GroupCall<unknown>[], forget: Forgettable | null): Promise<GroupReport>;
  close(): Promise<void>;
};

/** Runs groups on this thread's own store. */
export class HereWriter implements GroupWriter {
  readonly offThread = false;

  constructor(private readonly o: GroupRunOptions) {}

  async run(calls: GroupCall<unknown>[], forget: Forgettable | null): Promise<GroupReport> {
    const run = await runGroup(this.o, calls as GroupCall[], forget);
    const results = run.results.map((r) => (isLeft(r) ? { again: r.left.settle().then(() => r.left) } : r));
    if ("failed" in run.commit) return { ok: false, message: COMMIT_FAILED, results };
    const held = run.afterCommit;
    return {
      ok: true,
      ...run.commit,
      results,
      afterDurable: held.length ? () => runAfterCommit(held, this.o.log) : null,
      runsMs: run.runsMs,
      commitMs: run.commitMs,
      longest: run.longest,
    };
  }

  async close() {}
}

const COMMIT_FAILED = "The change could not be stored.";

type PendingMutation = {
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  opts: MutationOptions;
  resolve: (outcome: Outcome & { ts: bigint }) => void;
  /** Work done outside the lock for earlier runs of this mutation. */
  outside?: unknown;
};

/** Largest group: later arrivals wait for the next one. */
const MAX_GROUP = 256;

export type MutationGroupsOptions = {
  store: Store;
  lock: Mutex;
  writer: GroupWriter;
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

  /** Queues `m` to run again once the work it asked for is done outside the lock; work lost with its writer is asked for again. */
  private afterWork(m: PendingMutation, again: Promise<unknown>) {
    const rejoin = (outside: unknown) => {
      this.pending.push({ ...m, outside });
      this.schedule();
    };
    again.then(rejoin, () => rejoin(undefined));
  }

  private async runGroup() {
    const { store, writer } = this.o;
    const batch = this.pending.splice(0, MAX_GROUP);
    if (batch.length === 0) return;
    const began = performance.now();
    const calls = batch.map((m) => ({
      udfPath: m.udfPath,
      args: m.args,
      identity: m.identity,
      allowInternal: m.opts.allowInternal,
      dedup: m.opts.dedup,
      completesJob: m.opts.completesJob,
      outside: m.outside,
    }));
    const report = await writer.run(calls, this.o.resends.take());
    const received = performance.now();
    batch.forEach((m, i) => {
      const r = report.results?.[i];
      if (r && "again" in r) this.afterWork(m, r.again);
    });
    if (!report.ok) {
      for (const [i, m] of batch.entries()) {
        const r = report.results?.[i];
        if (r && "again" in r) continue;
        this.settle(m, { ok: false, message: `[Request ID: ${randomHex(8)}] Server Error: ${report.message}`, ts: store.ts });
      }
      // Mutations that arrived meanwhile still get their turn.
      if (this.pending.length) this.schedule();
      return;
    }
    const { ts, results } = report;
    this.counts.groups++;
    this.counts.mutations += batch.length;
    this.counts.commitMs += report.commitMs;
    if (report.writes.length) this.o.onCommit(ts, report.writes);
    batch.forEach((m, i) => {
      const r = results[i];
      if (!("again" in r) && r.ok) m.opts.committed?.();
    });
    // This thread's stretch for the group: its runs and commit where they ran here, and what the commit set off (invalidation).
    timeline?.span("group", writer.offThread ? received : began, { n: batch.length, runs: report.runsMs, commit: report.commitMs, longest: report.longest });
    if (this.pending.length) this.schedule();
    // The lock goes now; the answers wait for the disk.
    store.afterSync(ts, () => this.answer(batch, results, ts, report.afterDurable));
  }

  /** Once the group's commit is on disk: every caller's outcome, then the work held for it. */
  private answer(batch: PendingMutation[], results: MemberReport[], ts: bigint, afterDurable: (() => void) | null) {
    batch.forEach((m, i) => {
      const r = results[i];
      if ("again" in r) return;
      const { ts: own, ...outcome } = r;
      this.settle(m, { ...outcome, ts: own ?? ts });
    });
    afterDurable?.();
    // Transitions owed to the callers leave in the same turn as their answers.
    void this.o.afterGroup?.().catch((e) => this.o.log(`update failed: ${thrownStack(e)}`));
  }
}
