// The writer thread: the function bundle and a write connection of its own, on which
// it runs each group of mutations the main thread sends and commits it (see
// writerLink for the main thread's side, groupRun for a group).
import { parentPort, workerData } from "node:worker_threads";
import { AsyncLocalStorage } from "node:async_hooks";
import { Store } from "../storage.js";
import { Functions } from "../functions.js";
import { installSandbox } from "./sandbox.js";
import { Invoker } from "./invoke.js";
import { Documents } from "./documents.js";
import { Files } from "./files.js";
import { Jobs } from "./jobs.js";
import { Syscalls } from "./syscalls.js";
import type { Exec } from "./exec.js";
import type { SystemWrites } from "./writes.js";
import type { OutsideWork } from "./outsideWork.js";
import { isLeft, runAfterCommit, runGroup, type CallResult, type GroupCall } from "./groupRun.js";
import { fromWire, toWire, type FromWriter, type ToWriter, type WriterData } from "./writerLink.js";
import { thrownStack } from "../failures.js";
import { timeline } from "../timeline.js";

const data = workerData as WriterData;
const port = parentPort!;
const log = (line: string) => process.stderr.write(`${new Date().toISOString()} ${line}\n`);
const post = (m: FromWriter) => port.postMessage(m);

process.setSourceMapsEnabled(true);
/** Syncs the main thread runs for this one (tests that hold syncs), by number. */
const relayed = new Map<number, (e: Error | null) => void>();
let nextRelayed = 0;
const relay = (_fd: number, done: (e: Error | null) => void) => {
  relayed.set(++nextRelayed, done);
  post({ type: "sync", id: nextRelayed });
};
// This thread syncs the commits it makes, on libuv's pool as the main thread did: waking
// the pool's thread costs this core rather than the main thread's, and the next group
// runs while the disk catches up. A synchronous sync between groups measured no better
// and made each mutation's round trip wait for the sync before it.
const store = new Store(data.dbFile, {
  writerThread: true,
  sync: data.relaySyncs ? relay : undefined,
  // The main thread stops the backend. Ending here instead would have the main thread
  // take over and sync again, and a retry may pass without the data on disk.
  onFailure: (e) => post({ type: "syncFailed", error: toWire(e) }),
});
let reported = store.ownSyncs;
store.onSynced((ts) => {
  const now = store.ownSyncs;
  post({ type: "synced", ts, counts: { syncs: now.syncs - reported.syncs, syncMs: now.syncMs - reported.syncMs, startMs: now.startMs - reported.startMs } });
  reported = now;
});
const functions = await Functions.fromBundle(data.bundleFile);
const als = new AsyncLocalStorage<Exec>();
const invoker = new Invoker({ store, functions, als, log });
const documents = new Documents(store, functions);
// Mutations write inside their own transaction; system writes are the main thread's.
const writes = {
  from: async (exec: Exec, fn: () => unknown) => {
    if (exec.kind !== "mutation") throw new Error("Only mutations run on the writer thread.");
    return fn();
  },
} as SystemWrites;
const files = new Files({ store, writes, documents, dir: data.filesDir, apiUrl: data.apiUrl, secret: Buffer.from(data.secret) });
const notHere = async () => {
  throw new Error("Only actions call other functions this way.");
};
installSandbox(
  als,
  new Syscalls({ store, invoker, documents, files, jobs: new Jobs(store, functions, writes), calls: { query: notHere, mutation: notHere, action: notHere } }),
);

/** Work done outside the lock for mutations that left their group, by the number the main thread knows it by. */
const outsides = new Map<number, OutsideWork>();
let nextOutside = 0;
/** Work held until the disk has the commit at `ts`, oldest first. */
let held: { ts: bigint; work: (() => Promise<void>)[] }[] = [];

/** Results as they travel: the work of each mutation that left is kept here and started. */
function wire(results: CallResult[]): CallResult<number>[] {
  return results.map((r) => {
    if (!isLeft(r)) return r;
    const ref = ++nextOutside;
    outsides.set(ref, r.left);
    void r.left.settle().then(() => post({ type: "rejoin", ref }));
    return { left: ref };
  });
}

async function runOne(m: Extract<ToWriter, { type: "group" }>) {
  store.follow(m.clock);
  const tables = store.tablesMade;
  const calls: GroupCall[] = m.calls.map((c) => {
    const outside = c.outside === undefined ? undefined : outsides.get(c.outside);
    if (c.outside !== undefined) outsides.delete(c.outside);
    return { ...c, outside };
  });
  let sent: CallResult<number>[] | null = null;
  const run = await runGroup({ store, invoker, log }, calls, m.forget, (ts, writes, results) => {
    sent = wire(results);
    post({ type: "committing", id: m.id, ts, writes, results: sent, clock: { ts, creationTime: store.clock.creationTime }, newTables: store.tablesMade !== tables });
  });
  if ("failed" in run.commit) {
    post({ type: "failed", id: m.id, results: sent ?? wire(run.results) });
    return;
  }
  if (run.afterCommit.length) held.push({ ts: run.commit.ts, work: run.afterCommit });
  timeline?.event("writer group", { n: calls.length, runs: run.runsMs, commit: run.commitMs, longest: run.longest });
  post({ type: "committed", id: m.id, held: run.afterCommit.length > 0, runsMs: run.runsMs, commitMs: run.commitMs, longest: run.longest });
  // The main thread takes up the commit (and frees the lock) while this one starts the sync.
  store.syncCommitted();
}

let queue = Promise.resolve();
port.on("message", (m: ToWriter) => {
  if (m.type === "syncDone") {
    const done = relayed.get(m.id);
    relayed.delete(m.id);
    done?.(m.error && fromWire(m.error));
    return;
  }
  if (m.type === "durable") {
    const ready = held.filter((h) => h.ts <= m.ts);
    held = held.filter((h) => h.ts > m.ts);
    for (const h of ready) runAfterCommit(h.work, log);
    return;
  }
  if (m.type === "close") {
    void queue.then(() => {
      store.close();
      process.exit(0);
    });
    return;
  }
  queue = queue.then(() => runOne(m)).catch((e) => {
    log(`writer thread: ${thrownStack(e)}`);
    process.exit(1);
  });
});
post({ type: "ready" });
