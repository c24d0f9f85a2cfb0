// The main thread's side of the writer thread, which runs the groups of mutations and
// commits them on a write connection of its own, so that this thread hands shares to
// the query workers and writes transitions meanwhile.
//
// One writer at a time: the main thread's lock is held around every group as around
// every system write, and each group carries the clock (commit timestamp, creation
// time) from the last commit of either connection and brings the new one back, so both
// only grow. The writer tells of its commit just before making it, and again once it is
// made: should the thread die in between, the stored timestamp says whether it landed.
// A writer thread that dies fails the group it ran (unless its commit landed) and a new
// one takes its place.
//
// The writer syncs the log after its own commits and says how far the disk has them;
// this thread's store holds the answers, transitions and jobs until then (see logSync).
import { Worker } from "node:worker_threads";
import type { Store, StoreClock, Write } from "../storage.js";
import type { Forgettable } from "../resends.js";
import type { CallResult, GroupCall } from "./groupRun.js";
import type { GroupReport, GroupWriter, MemberReport } from "./mutations.js";
import { thrownStack } from "../failures.js";

/** `relaySyncs`: the writer thread's syncs of the log go through the main thread's (tests that hold syncs). */
export type WriterData = { dbFile: string; bundleFile: string; filesDir: string; apiUrl: string; secret: Uint8Array; relaySyncs?: boolean };

/** Work done outside the lock is kept on the writer thread, named by a number. */
export type ToWriter =
  | { type: "group"; id: number; clock: StoreClock; calls: GroupCall<number>[]; forget: Forgettable | null }
  /** Commits up to `ts` are on disk: the work held for them may go. */
  | { type: "durable"; ts: bigint }
  /** A sync run for the writer thread finished (`error`: it failed). */
  | { type: "syncDone"; id: number; error: WireError | null }
  | { type: "close" };

export type FromWriter =
  | { type: "ready" }
  /** Sent inside the transaction, just before the commit. */
  | { type: "committing"; id: number; ts: bigint; writes: Write[]; results: CallResult<number>[]; clock: StoreClock; newTables: boolean }
  /** `held`: work waits for the commit to be on disk. */
  | { type: "committed"; id: number; held: boolean; runsMs: number; commitMs: number; longest: { f: string; ms: number } }
  /** The commit failed and was rolled back. */
  | { type: "failed"; id: number; results: CallResult<number>[] }
  /** The work a mutation that left its group asked for is done. */
  | { type: "rejoin"; ref: number }
  /** The writer's sync covers its commits up to `ts`; `counts`: its syncs since the last report. */
  | { type: "synced"; ts: bigint; counts: { syncs: number; syncMs: number; startMs: number } }
  | { type: "syncFailed"; error: WireError }
  /** Asks the main thread to sync the log for it (tests that hold syncs). */
  | { type: "sync"; id: number };

/** An error of the disk as it crosses between the threads: its code says what failed. */
export type WireError = { message: string; code?: string };

export const toWire = (e: Error): WireError => ({ message: e.message, code: (e as NodeJS.ErrnoException).code });
export const fromWire = (w: WireError): Error => Object.assign(new Error(w.message), { code: w.code });

const STOPPED = "The writer thread stopped before the change was stored.";
const COMMIT_FAILED = "The change could not be stored.";
/** A writer that died before it was ready is started again after this long. */
const RESTART_DELAY_MS = 1000;

type InFlight = { id: number; resolve: (r: GroupReport) => void; committing: Extract<FromWriter, { type: "committing" }> | null };

export class WriterThread implements GroupWriter {
  readonly offThread = true;
  private worker!: Worker;
  private ready!: Promise<void>;
  private markReady!: () => void;
  private wasReady = false;
  private closing = false;
  private exited!: Promise<void>;
  private nextId = 0;
  private inFlight: InFlight | null = null;
  private rejoins = new Map<number, { resolve: (ref: number) => void; reject: (e: Error) => void }>();

  constructor(
    private readonly o: { script: URL; workerData: WriterData; store: Store; log: (line: string) => void },
  ) {
    this.waitForWriter();
    this.start();
  }

  private start() {
    if (this.closing) return;
    const workerData: WriterData = { ...this.o.workerData, relaySyncs: this.o.store.customSync };
    const worker = (this.worker = new Worker(this.o.script, { workerData }));
    this.wasReady = false;
    worker.on("message", (m: FromWriter) => {
      if (m.type !== "ready") return this.receive(m);
      this.wasReady = true;
      this.markReady();
    });
    worker.on("error", (e) => this.o.log(`writer thread: ${thrownStack(e)}`));
    this.exited = new Promise((resolve) =>
      worker.once("exit", (code) => {
        resolve();
        if (!this.closing) this.died(code);
      }),
    );
  }

  /** Groups wait for a writer that is ready (the next one, while none is). */
  private waitForWriter() {
    this.ready = new Promise((resolve) => (this.markReady = resolve));
  }

  async run(calls: GroupCall<unknown>[], forget: Forgettable | null): Promise<GroupReport> {
    await this.ready;
    const id = ++this.nextId;
    const report = new Promise<GroupReport>((resolve) => (this.inFlight = { id, resolve, committing: null }));
    try {
      this.post({ type: "group", id, clock: this.o.store.clock, calls: calls as GroupCall<number>[], forget });
    } catch (e) {
      // Arguments that cannot be copied to the thread (they came through JSON, so never expected).
      this.inFlight = null;
      this.o.log(`sending a group to the writer thread failed: ${thrownStack(e)}`);
      return { ok: false, message: COMMIT_FAILED, results: null };
    }
    return report;
  }

  async close() {
    this.closing = true;
    this.post({ type: "close" });
    await this.exited;
    // A sync of its own it may have left in flight: this thread syncs what it committed.
    this.o.store.takeOverSyncs();
  }

  private post(m: ToWriter) {
    this.worker.postMessage(m);
  }

  private receive(m: FromWriter) {
    if (m.type === "synced") return this.o.store.syncedElsewhere(m.ts, m.counts);
    if (m.type === "syncFailed") return this.o.store.failedElsewhere(fromWire(m.error));
    if (m.type === "sync") {
      const worker = this.worker;
      return this.o.store.syncFor((e) => worker.postMessage({ type: "syncDone", id: m.id, error: e && toWire(e) } satisfies ToWriter));
    }
    if (m.type === "rejoin") {
      const waiting = this.rejoins.get(m.ref);
      this.rejoins.delete(m.ref);
      waiting?.resolve(m.ref);
      return;
    }
    const flight = this.inFlight;
    if (m.type === "ready" || !flight || flight.id !== m.id) return;
    if (m.type === "committing") flight.committing = m;
    else if (m.type === "committed") this.landed(flight, m);
    else {
      this.inFlight = null;
      flight.resolve({ ok: false, message: COMMIT_FAILED, results: this.members(m.results) });
    }
  }

  /** The group's commit is made: this thread's store takes up its clock and tells of it. */
  private landed(flight: InFlight, { held, runsMs, commitMs, longest }: Omit<Extract<FromWriter, { type: "committed" }>, "type" | "id">) {
    const c = flight.committing!;
    this.inFlight = null;
    this.o.store.adoptCommit(c.clock, c.newTables);
    flight.resolve({
      ok: true,
      ts: c.ts,
      writes: c.writes,
      results: this.members(c.results),
      afterDurable: held ? () => this.post({ type: "durable", ts: c.ts }) : null,
      runsMs,
      commitMs,
      longest,
    });
  }

  private members(results: CallResult<number>[]): MemberReport[] {
    return results.map((r) => {
      if (!("left" in r)) return r;
      const ref = r.left;
      return { again: new Promise<number>((resolve, reject) => this.rejoins.set(ref, { resolve, reject })) };
    });
  }

  private died(code: number) {
    this.o.log(`the writer thread stopped (exit code ${code}); starting another`);
    // Work done outside the lock went with it: those mutations ask for it again.
    for (const waiting of this.rejoins.values()) waiting.reject(new Error(STOPPED));
    this.rejoins.clear();
    const flight = this.inFlight;
    if (flight) {
      const c = flight.committing;
      if (c && this.o.store.getMeta("ts") === c.ts.toString()) this.landed(flight, { held: false, runsMs: 0, commitMs: 0, longest: { f: "", ms: 0 } });
      else {
        this.inFlight = null;
        flight.resolve({ ok: false, message: STOPPED, results: null });
      }
    }
    // Its sync in flight, if any, went with it.
    this.o.store.takeOverSyncs();
    if (this.wasReady) {
      this.waitForWriter();
      this.start();
    } else setTimeout(() => this.start(), RESTART_DELAY_MS);
  }
}
