// A query worker: the function bundle and a read-only connection of its own. Each
// share of queries it is given runs in one read transaction, so every result of the
// share belongs to the same committed snapshot, whose timestamp goes with it.
import { parentPort, workerData } from "node:worker_threads";
import { readlinkSync } from "node:fs";
import { SnapshotReader } from "../reader.js";
import type { Store } from "../storage.js";
import { Functions } from "../functions.js";
import { installSandbox } from "./sandbox.js";
import { Invoker } from "./invoke.js";
import { promiseContext } from "./promiseContext.js";
import { Documents } from "./documents.js";
import { Files } from "./files.js";
import { Jobs } from "./jobs.js";
import { Syscalls } from "./syscalls.js";
import { newExec, type Exec, type SharedUse } from "./exec.js";
import { SharedResults, sharedKey } from "./sharedResults.js";
import { CallMemo } from "./callMemo.js";
import type { SystemWrites } from "./writes.js";
import type { Range } from "./types.js";
import { PartNumbers, wireReads } from "./partLists.js";
import { PieceNumbers } from "./pieceTexts.js";
import { thrownStack } from "../failures.js";
import { timeline } from "../timeline.js";
import { epochMs } from "../clock.js";
import { FINISHED, KEEP, RECALLED, type ToWorker, type QueryTask, type SharedTask, type WorkerMessage, type WorkerResult } from "./queryPool.js";

/** `control` is added by the pool (see FINISHED, RECALLED, KEEP). */
export type WorkerData = { dbFile: string; bundleFile: string; filesDir: string; apiUrl: string; secret: Uint8Array; control: Int32Array };

const data = workerData as WorkerData;
const port = parentPort!;
const log = (line: string) => process.stderr.write(`${new Date().toISOString()} ${line}\n`);
const post = (m: WorkerMessage) => port.postMessage(m);

process.setSourceMapsEnabled(true);
const reader = new SnapshotReader(data.dbFile);
// Queries only read: every path that writes checks the function's kind before it reaches the store.
const store = reader as unknown as Store;
const functions = await Functions.fromBundle(data.bundleFile);
// One query at a time, awaiting promises only: no need for all of AsyncLocalStorage.
const als = promiseContext<Exec>();
const sharing = new SharedResults();
const invoker = new Invoker({ store, functions, als, log, sharing });
const documents = new Documents(store, functions);
const noWrites = {} as SystemWrites;
const files = new Files({ store, writes: noWrites, documents, dir: data.filesDir, apiUrl: data.apiUrl, secret: Buffer.from(data.secret) });
const notHere = async () => {
  throw new Error("Only actions call other functions this way.");
};
installSandbox(
  als,
  new Syscalls({ store, invoker, documents, files, jobs: new Jobs(store, functions, noWrites), calls: { query: notHere, mutation: notHere, action: notHere } }),
);

/**
 * `known`: the keys of the reads and of the shared parts the pool's thread holds for
 * this query; the same are not sent again.
 */
async function runOne(task: QueryTask, ts: bigint, known: SharedTask): Promise<WorkerResult> {
  const exec = newExec("query", task.udfPath, task.identity, task.journal);
  exec.shared = [];
  const calls = (exec.calls = callMemos.get(task) ?? new CallMemo());
  const text = (exec.text = pieces.run());
  // Texts numbered by a run that then failed are learnt all the same.
  const reads = () => {
    const key = readsKey(exec.reads!.docs, exec.reads!.ranges);
    return { ...(key === known.reads ? {} : { reads: wireReads(exec.reads!), readsKey: key }), ...usedParts(exec.shared!, known.uses), ...newsOf() };
  };
  try {
    const json = task.shared ? await computeShared(exec, task) : await invoker.call(exec, task.udfPath, task.args, false, task.argsChecked);
    const outcome = text.pieced !== null && json === text.pieced ? { ok: true as const, pieced: json } : { ok: true as const, json };
    return { ts, outcome, ...reads(), journal: exec.newJournal ? JSON.stringify(exec.newJournal) : null };
  } catch (e) {
    const failed = invoker.failure(e, exec, exec.udfPath);
    return { ts, outcome: { ok: false, message: failed.message, ...(failed.data !== undefined ? { data: failed.data } : {}) }, ...reads(), journal: null };
  } finally {
    exec.streams.clear();
    callMemos.set(task, calls.next());
  }
}

/** Each live query's nested calls in its last run, for the next (see CallMemo). */
const callMemos = new WeakMap<QueryTask, CallMemo<unknown>>();

const parts = new PartNumbers();
const pieces = new PieceNumbers();
const newsOf = () => {
  const news = pieces.news();
  return news ? { news } : {};
};

/**
 * The shared parts a run used, left out when the pool's thread holds the same list
 * (the same parts at the same versions, none computed by this run, no number new to
 * it): a rail takes a few dozen, and most runs take the ones the run before took.
 */
function usedParts(uses: SharedUse[], known: string | undefined): Pick<WorkerResult, "parts" | "usesKey"> {
  if (uses.length === 0) return {};
  const { parts: wire, key } = parts.list(uses);
  const held = key === known && !wire.computed && !wire.newKeys && !wire.reset;
  return held ? { usesKey: key } : { usesKey: key, parts: wire };
}

/** A shared result computed afresh at this snapshot, and kept for the share's other queries. */
async function computeShared(exec: Exec, task: QueryTask): Promise<string> {
  const key = sharedKey(task.udfPath, task.args);
  sharing.forget([key]);
  const answer = await sharing.query(exec, key, (child) => invoker.call(child, task.udfPath, task.args, true));
  return answer.json;
}

/** The same text for the same reads: most runs read what the run before read, and the pool's thread then has nothing to refile. */
function readsKey(docs: Set<string>, ranges: Range[]) {
  let key = [...docs].join(",");
  for (const r of ranges) key += `|${r.table}.${r.index}:${r.lo.length}:${r.lo.toString("latin1")}${r.hi.toString("latin1")}`;
  return key;
}

/** Tasks by the id the pool gave them: a live query's task is sent once. */
const tasks = new Map<number, QueryTask>();
/** Results wait this long for company before they are posted. */
const POST_MS = 2;

/** When this worker posted the end of its last share (epoch ms), if it did. */
let lastEnd: number | null = null;

async function runShare(m: Extract<ToWorker, { type: "batch" }>) {
  // Idle between shares while the next one's queries already waited in line.
  const waited = lastEnd === null ? 0 : Math.max(0, epochMs() - Math.max(lastEnd, m.waitingSince));
  let ts = reader.begin();
  // The commit that sent the share returned before it was posted, so the snapshot holds it;
  // never serve an older one all the same.
  for (let tries = 0; ts < m.notBefore && tries < 100; tries++) {
    reader.end();
    await new Promise((r) => setImmediate(r));
    ts = reader.begin();
  }
  if (m.reset) tasks.clear();
  sharing.forget(m.stale);
  sharing.snapshot = ts;
  for (const t of m.tasks) if (t.task) tasks.set(t.id, t.task);
  let results: WorkerResult[] = [];
  let since = performance.now();
  const began = since;
  const computed = sharing.computed;
  try {
    for (const [i, t] of m.tasks.entries()) {
      // At least one query per share, however late it started: a share recalled at once would come back forever.
      if (i > 0 && Atomics.load(data.control, RECALLED) === m.id && i >= Atomics.load(data.control, KEEP)) break;
      results.push(await runOne(tasks.get(t.id)!, ts, t));
      Atomics.add(data.control, FINISHED, 1);
      if (performance.now() - since >= POST_MS) {
        post({ type: "results", results, done: false });
        results = [];
        since = performance.now();
      }
    }
  } finally {
    reader.end();
  }
  timeline?.event("worker share", { id: m.id, n: m.tasks.length, ms: performance.now() - began, waited, computed: sharing.computed - computed });
  post({ type: "results", results, done: true, waited });
  lastEnd = epochMs();
}

/** This thread's id as the system knows it (for per-thread CPU figures); null where there is no /proc. */
function threadId(): number | null {
  try {
    return Number(readlinkSync("/proc/thread-self").split("/").pop());
  } catch {
    return null;
  }
}

let queue = Promise.resolve();
port.on("message", (m: ToWorker) => {
  queue = queue.then(() => runShare(m)).catch((e) => {
    log(`query worker: ${thrownStack(e)}`);
    process.exit(1);
  });
});
post({ type: "ready", thread: threadId() });
