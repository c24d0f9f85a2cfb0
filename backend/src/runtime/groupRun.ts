// One group of mutations on one write connection: each runs in its own savepoint of a
// single transaction, and the group commits once. The same on the main thread's store
// and on the writer thread's (see writerThread.ts); what surrounds a group (the lock,
// invalidation, answers after the sync) is the main thread's, in mutations.ts.
import type { Store, Write } from "../storage.js";
import { forgetResends, type Forgettable } from "../resends.js";
import { newExec } from "./exec.js";
import type { Invoker } from "./invoke.js";
import { finishJob } from "./jobs.js";
import type { Identity, JSONValue, Outcome } from "./types.js";
import { logFailure, thrownStack } from "../failures.js";
import { OutsideWork, WorkOutside } from "./outsideWork.js";
import { timeline } from "../timeline.js";

/** A mutation of a group as it can travel to another thread. `outside`: its work done outside the lock in earlier runs (see outsideWork). */
export type GroupCall<Ref = OutsideWork> = {
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  allowInternal?: boolean;
  dedup?: { session: string; request: number };
  /** A scheduled job this mutation runs: marked a success in the same commit. */
  completesJob?: string;
  outside?: Ref;
};

/** A mutation that left the group to wait for work outside the lock; it runs again in a later group. */
export type Left<Ref = OutsideWork> = { left: Ref };

/** A member's outcome; `ts` only where it is not the group's commit (a resent copy answered from the record). */
export type CallResult<Ref = OutsideWork> = (Outcome & { ts?: bigint }) | Left<Ref>;

export const isLeft = <Ref>(r: CallResult<Ref>): r is Left<Ref> => "left" in r;

export type GroupRun = {
  results: CallResult[];
  /** The commit, or why it failed (rolled back, every member not left fails). */
  commit: { ts: bigint; writes: Write[] } | { failed: unknown };
  /** Work the committed mutations hold for after the disk has their commit. */
  afterCommit: (() => Promise<void>)[];
  runsMs: number;
  commitMs: number;
  /** The group's longest run, for the timeline. */
  longest: { f: string; ms: number };
};

export type GroupRunOptions = { store: Store; invoker: Invoker; log: (line: string) => void };

/**
 * Runs `calls` as one group and commits it, resend records and `forget` in the same
 * commit. `committing` runs inside the transaction with its timestamp and writes, just
 * before the commit itself.
 */
export async function runGroup(
  o: GroupRunOptions,
  calls: GroupCall[],
  forget: Forgettable | null,
  committing?: (ts: bigint, writes: Write[], results: CallResult[]) => void,
): Promise<GroupRun> {
  const { store, invoker } = o;
  /** The result text of each mutation that succeeded, recorded against resends. */
  const applied: (string | undefined)[] = [];
  const results: CallResult[] = [];
  const afterCommit: (() => Promise<void>)[] = [];
  /** Deduplicated requests of this group by key: a copy that arrives while the first is still in the group is answered with its outcome. */
  const inGroup = new Map<string, number>();
  const began = performance.now();
  let longest = { f: "", ms: 0 };
  store.begin();
  for (const [i, m] of calls.entries()) {
    if (m.dedup) {
      const { session, request } = m.dedup;
      const key = JSON.stringify([session, request]);
      const earlier = inGroup.get(key);
      const first = earlier === undefined ? undefined : results[earlier];
      if (first !== undefined && !isLeft(first)) {
        results.push(first);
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
      const result = await invoker.call(exec, m.udfPath, m.args, !!m.allowInternal);
      if (outside.waiting) throw new WorkOutside();
      if (m.completesJob) finishJob(store, m.completesJob, { kind: "success" });
      store.releaseSavepoint(saved);
      results.push({ ok: true, value: JSON.parse(result) as JSONValue });
      applied[i] = result;
      afterCommit.push(...exec.afterCommit!);
    } catch (e) {
      store.rollbackSavepoint(saved);
      // Whatever the run made of the missing answer, it does not count.
      results.push(outside.waiting ? { left: outside } : invoker.failure(e, exec, exec.udfPath));
    } finally {
      exec.streams.clear();
      if (timeline && performance.now() - started > longest.ms) longest = { f: m.udfPath, ms: performance.now() - started };
    }
  }
  const committingAt = performance.now();
  try {
    const commit = store.commit((ts, writes) => {
      calls.forEach((m, i) => {
        const text = applied[i];
        if (m.dedup && text !== undefined) store.markApplied(m.dedup.session, m.dedup.request, text, ts);
      });
      if (forget) forgetResends(store, forget);
      committing?.(ts, writes, results);
    });
    return { results, commit, afterCommit, runsMs: committingAt - began, commitMs: performance.now() - committingAt, longest };
  } catch (e) {
    store.rollback();
    logFailure(o.log, "commit failed", e);
    return { results, commit: { failed: e }, afterCommit: [], runsMs: committingAt - began, commitMs: performance.now() - committingAt, longest };
  }
}

/** Starts the work committed mutations held for after the disk has their commit. */
export function runAfterCommit(work: (() => Promise<void>)[], log: (line: string) => void) {
  for (const w of work) void w().catch((e) => log(`after a commit: ${thrownStack(e)}`));
}
