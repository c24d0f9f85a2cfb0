// Worker threads that run live queries off the writer's thread, each with the function
// bundle and a read-only connection. A worker takes a share of the waiting queries and
// runs them in one read transaction, so they share a snapshot no older than the commit
// that sent them. A worker that dies or overruns its time fails only the query it was
// running; the rest of its share goes back in line and a new worker takes its place.
// Waiting queries are taken in turn per user (see fairQueue).
import { Worker } from "node:worker_threads";
import { randomHex } from "../random.js";
import type { Identity, JSONValue, ReadSet } from "../runtime.js";
import { ThreadLoad, workersAllowed } from "./threadLoad.js";
import type { SharedUse } from "./exec.js";
import { FairQueue, laneOf, SIGNED_OUT } from "./fairQueue.js";
import { shareSize } from "./shareSize.js";
import { PartKeys, readSetOf, type WireParts, type WireReads } from "./partLists.js";
import { PieceTexts, type WireTexts } from "./pieceTexts.js";
import type { TextBytes } from "./textBytes.js";
import { timeline } from "../timeline.js";
import { thrownStack } from "../failures.js";
import { epochMs } from "../clock.js";

/**
 * `argsChecked`: the arguments passed their validator in an earlier run. `shared`: the
 * task computes a shared nested result afresh (internal functions allowed), to learn
 * whether a commit that touched it changed its value.
 */
export type QueryTask = { udfPath: string; args: JSONValue; identity: Identity | null; journal: string | null; argsChecked?: boolean; shared?: boolean };
/** A result's JSON text as the function returned it (or that text's bytes, in parts), or its failure as the client shows it. */
export type QueryOutcome = { ok: true; json: string | TextBytes } | { ok: false; message: string; data?: JSONValue };
/**
 * `reads` is null when the query never got to read (its worker failed), and holds
 * none of the shared results' reads; equal `readsKey`s mean equal reads. `shared` is
 * left out when it is the list of the caller's `usesKey` (given, equal to the caller's),
 * and when no shared result was used (no `usesKey` either).
 */
export type QueryResult = { ts: bigint; outcome: QueryOutcome; reads: ReadSet | null; readsKey?: string; journal: string | null; shared?: SharedUse[]; usesKey?: string; sentAt?: number };

/** `reads` is left out when the run read what the pool's thread already holds for the query (the task's `reads`). */
export type WorkerResult = {
  ts: bigint;
  /** A result's text may come pieced (see pieceTexts), with the texts it first names in `news`. */
  outcome: QueryOutcome | { ok: true; pieced: string };
  news?: WireTexts;
  reads?: WireReads;
  readsKey?: string;
  journal: string | null;
  parts?: WireParts;
  usesKey?: string;
};
/**
 * What a worker posts: ready once loaded, then the results of each share in order, a
 * few at a time (one message per result would cost the writer's thread more than the
 * results themselves), the last with `done`.
 */
export type WorkerMessage = { type: "ready"; thread?: number | null } | { type: "results"; results: WorkerResult[]; done: boolean; waited?: number };
/**
 * A query of a share: `task` is left out when the worker was sent the same task before
 * (it keeps them by `id`, and forgets them all on `reset`); `reads` is the key of the
 * reads the pool's thread holds for it, so that the same reads are not sent back, and
 * `uses` that of the shared results it holds for it.
 */
export type SharedTask = { id: number; task?: QueryTask; reads?: string; uses?: string };
/**
 * To a worker: run a share, first forgetting the shared results gone `stale` since its
 * last share. `waitingSince`: when its longest-waiting query went in line (epoch ms).
 */
export type ToWorker = { type: "batch"; id: number; notBefore: bigint; reset: boolean; tasks: SharedTask[]; stale: string[]; waitingSince: number };
/**
 * Shared with each worker, read and written while it runs (a message would wait for
 * the end of its share): [FINISHED] the queries of its share it finished, posted or
 * not; [RECALLED] a share whose queries from [KEEP] on (by their place in the share),
 * if not yet started, it leaves to others.
 */
export const FINISHED = 0;
export const RECALLED = 1;
export const KEEP = 2;

export type PoolOptions = {
  /** Most workers; the pool starts with one and adds one at a time while queries wait for a free one. */
  size: number;
  script: URL;
  workerData: unknown;
  /** A query running longer than this loses its worker and fails. */
  timeoutMs: number;
  log: (line: string) => void;
  /** Functions whose runs may wait behind others' until they waited `boundMs` (see fairQueue's Trail). */
  trailing?: { functions: string[]; boundMs: number };
};

/** `group`: the shared result whose change sent it, if any; `hurried`: moved ahead of the line; `lane`: its user's (see laneOf). */
/** `inLine`: when it went in line (epoch ms); `trails`: its function may wait behind others' (see PoolOptions). */
type Pending = { task: QueryTask; id: number; lane: string; notBefore: bigint; known: string | null; knownUses: string | null; group: string | null; hurried: boolean; trails: boolean; done: (r: QueryResult) => void; inLine: number; sentAt?: number };
type Slot = {
  worker: Worker;
  ready: boolean;
  /** The share it runs, if any; its queries not yet answered, the running one first. */
  shareId: number | null;
  share: Pending[];
  /** Results of the share received so far, and the queries of the share the worker finished (posted or not). */
  answered: number;
  control: Int32Array;
  timer: NodeJS.Timeout | null;
  recallTimer: NodeJS.Timeout | null;
  stopping: boolean;
  overran: boolean;
  /** Its running query passed the recall time while no worker was free to take the rest. */
  overdue: boolean;
  /** Tasks this worker keeps, by id. */
  known: Map<number, QueryTask>;
  /** Shared results it is to forget with its next share. */
  stale: Set<string>;
  /** Its thread's id as the system knows it, once ready. */
  thread: number | null;
  /** The keys of the shared parts it names by number, and the texts. */
  parts: PartKeys;
  texts: PieceTexts;
};

/**
 * Turns taken together cut into shares of about `per`. A user's turn stays whole: read
 * at one snapshot, its queries are good at once and the user's connection can be shown
 * it. Split over workers, each part read at its own snapshot, and a commit between them
 * left the user waiting for yet another round, again and again while the space was busy.
 * Hurried queries go first, then the turns side by side by the shared result whose
 * change sent their first query, so that a worker computes it once for many users;
 * turns of only trailing queries last, gathered alike: results are posted as they are
 * run, and a rail gathered with a list would be answered before other members' lists.
 */
export function sharesOf<T extends { group: string | null; hurried: boolean; trails?: boolean }>(turns: T[][], per: number): T[][] {
  const groups = new Map<string | null | typeof HURRIED, T[][]>([[HURRIED, []]]);
  const trailing = new Map<string | null, T[][]>();
  for (const turn of turns) {
    if (!turn.length) continue;
    if (turn[0].hurried) {
      groups.get(HURRIED)!.push(turn);
      continue;
    }
    const into = turn.every((p) => p.trails) ? trailing : groups;
    const key = turn.find((p) => p.group !== null)?.group ?? null;
    const group = into.get(key);
    if (group) group.push(turn);
    else into.set(key, [turn]);
  }
  const shares: T[][] = [];
  let share: T[] = [];
  for (const turn of [...groups.values(), ...trailing.values()].flat()) {
    // Only a turn larger than a share (the hurried ones, of many users) is cut.
    for (let at = 0; at < turn.length; at += per) {
      share.push(...turn.slice(at, at + per));
      if (share.length >= per) {
        shares.push(share);
        share = [];
      }
    }
  }
  if (share.length) shares.push(share);
  return shares;
}
const HURRIED = Symbol("hurried");

/** A query running this long sends the rest of its share to other workers. */
const RECALL_MS = 25;
/**
 * Fewest queries not yet started a free worker takes over from a busy one's share: fewer
 * would not pay for the shared results it computes again for them.
 */
const MIN_TAKEOVER = 8;
const RESTART_DELAY_MS = 1000;
/** Tasks a worker keeps before it is told to forget them all. */
const MAX_KNOWN = 20_000;

export function failedResult(notBefore: bigint, text: string): QueryResult {
  return {
    ts: notBefore,
    outcome: { ok: false, message: `[Request ID: ${randomHex(8)}] Server Error: ${text}` },
    reads: null,
    journal: null,
  };
}

export class QueryPool {
  private queue: FairQueue<Pending>;
  private trailing: Set<string>;
  /**
   * The worker that ran each user's queries last: it keeps the shared parts made for
   * them alone (a rail's own, a few per space), which any other worker computes again.
   */
  private homes = new Map<string, Slot>();
  private slots = new Set<Slot>();
  private closed = false;
  private dispatchQueued = false;
  /** Queries to run again (`runThen`'s `again`), put back in line together at the next dispatch: one by one, each put back would walk every lane. */
  private returning: Pending[] = [];
  private shares = 0;
  /**
   * Each task's number (workers keep tasks by it) and lane, found once per run: a live
   * query's task runs again with every change, and its lane's text was made and hashed anew each time.
   */
  private tasks = new WeakMap<QueryTask, { id: number; lane: string }>();
  private nextTaskId = 0;
  private load = new ThreadLoad();
  /** Shared parts the workers computed rather than found kept, for the health check. */
  partsComputed = 0;
  /** Milliseconds the workers sat idle between shares while queries waited in line, for the health check. */
  idleWhileWaiting = 0;

  private firstReady: Promise<void>;
  private onFirstReady!: () => void;

  constructor(private readonly o: PoolOptions) {
    this.trailing = new Set(o.trailing?.functions);
    this.queue = new FairQueue<Pending>(
      (p) => p.lane,
      (p) => p.hurried,
      o.trailing ? { trailing: (p) => p.trails, inLine: (p) => p.inLine, boundMs: o.trailing.boundMs } : null,
    );
    this.firstReady = new Promise((resolve) => (this.onFirstReady = resolve));
    this.spawn();
  }

  /** Workers running or starting. */
  get size() {
    return this.slots.size;
  }

  /** The system's ids of the workers' threads, for the health check's CPU figures. */
  threads(): number[] {
    return [...this.slots].flatMap((s) => (s.thread === null ? [] : [s.thread]));
  }

  /** Resolves once a worker is ready to run queries. */
  ready(): Promise<void> {
    return this.firstReady;
  }

  /**
   * Runs a query at a snapshot that includes every commit up to `notBefore`. `known` is
   * the `readsKey` of the reads the caller holds for it: a result that read the same
   * comes back with `reads` null; `knownUses` is the `usesKey` of the shared results it
   * holds for it, and the same list comes back left out. Queries of one `group` (the key of the shared result
   * whose change sent them) go to as few workers as keep them all busy.
   */
  run(task: QueryTask, notBefore: bigint, known: string | null = null, group: string | null = null, knownUses: string | null = null): Promise<QueryResult> {
    return new Promise((resolve) => this.runThen(task, notBefore, resolve, known, group, knownUses));
  }

  /**
   * As `run`, with `done` called straight from the worker's post: a wave brings
   * thousands of results, and a promise each (two, with the caller's) cost the writer's
   * thread more than the rest of taking one in. `again`: the query already waited its
   * turn and ran, and its result came too late to show; it goes back in front of its
   * lane, and the lane first in the round, not behind the wave that made it late.
   */
  runThen(task: QueryTask, notBefore: bigint, done: (r: QueryResult) => void, known: string | null = null, group: string | null = null, knownUses: string | null = null, again = false) {
    if (this.closed) {
      queueMicrotask(() => done(failedResult(notBefore, "The server is shutting down.")));
      return;
    }
    const { id, lane } = this.taskOf(task);
    const p: Pending = { task, id, lane, notBefore, known, knownUses, group, hurried: false, trails: this.trailing.has(task.udfPath), done, inLine: epochMs() };
    if (again) this.returning.push(p);
    else this.queue.push(p);
    // Queries marked together (one commit's) go out together, in shares.
    if (!this.dispatchQueued) {
      this.dispatchQueued = true;
      queueMicrotask(() => {
        this.dispatchQueued = false;
        this.dispatch();
      });
    }
  }

  private taskOf(task: QueryTask): { id: number; lane: string } {
    let known = this.tasks.get(task);
    if (known === undefined) this.tasks.set(task, (known = { id: ++this.nextTaskId, lane: laneOf(task.identity) }));
    return known;
  }

  /** Moves these queries, if still waiting for a worker, to the front of the line; those it found not waiting. */
  hurry(tasks: Set<QueryTask>): QueryTask[] {
    this.putBackReturning();
    const lanes = new Set<string>();
    for (const task of tasks) lanes.add(this.taskOf(task).lane);
    const moved = new Set<QueryTask>();
    this.queue.hurry((p) => {
      if (!tasks.has(p.task)) return false;
      moved.add(p.task);
      return (p.hurried = true);
    }, lanes);
    return [...tasks].filter((task) => !moved.has(task));
  }

  /** Tells every worker to forget these shared results before its next share. */
  forget(keys: Iterable<string>) {
    for (const key of keys) for (const slot of this.slots) slot.stale.add(key);
  }

  async close() {
    this.closed = true;
    this.load.close();
    this.putBackReturning();
    for (const p of this.queue.drain()) this.answer(p, failedResult(p.notBefore, "The server is shutting down."));
    await Promise.all(
      [...this.slots].map((s) => {
        s.stopping = true;
        for (const p of s.share.splice(0)) this.answer(p, failedResult(p.notBefore, "The server is shutting down."));
        return s.worker.terminate();
      }),
    );
  }

  private spawn() {
    if (this.closed) return;
    const control = new Int32Array(new SharedArrayBuffer(12));
    const worker = new Worker(this.o.script, { workerData: { ...(this.o.workerData as object), control } });
    const slot: Slot = { worker, ready: false, shareId: null, share: [], answered: 0, control, timer: null, recallTimer: null, stopping: false, overran: false, overdue: false, known: new Map(), stale: new Set(), thread: null, parts: new PartKeys(), texts: new PieceTexts() };
    this.slots.add(slot);
    worker.on("message", (m: WorkerMessage) => this.receive(slot, m));
    worker.on("error", (e) => this.o.log(`query worker failed: ${e?.stack ?? e}`));
    worker.on("exit", (code) => this.lost(slot, code));
  }

  private idle(slot: Slot) {
    return slot.ready && slot.shareId === null && !slot.stopping;
  }

  private putBackReturning() {
    if (!this.returning.length) return;
    this.queue.putBack(this.returning, true);
    this.returning = [];
  }

  private dispatch() {
    this.putBackReturning();
    // Queries wait although every worker is busy: one more worker, unless two are on their way.
    const starting = [...this.slots].filter((s) => !s.ready).length;
    if (this.queue.length && starting < 2 && this.slots.size < this.o.size && ![...this.slots].some((s) => this.idle(s))) this.spawn();
    let running = 0;
    for (const slot of this.slots) if (slot.shareId !== null) running++;
    // The rest waits for a running share to end, which dispatches again.
    const free = [...this.slots].filter((s) => this.idle(s));
    const allowed = workersAllowed(this.o.size, this.load.busy);
    const idle = free.slice(0, Math.max(0, allowed - running));
    if (timeline && idle.length < free.length) timeline.event("held back", { free: free.length, busy: this.load.busy });
    if (!idle.length) return;
    // Those held behind a slow query go first to the free workers.
    for (const slot of this.slots) if (slot.overdue) this.sendBack(slot);
    if (this.queue.length) {
      // Shares as even as the workers (fewer snapshots, and no worker left without work), but not small.
      const per = shareSize(this.queue.length, Math.min(allowed, this.slots.size));
      while (idle.length && this.queue.length) {
        const slot = idle.shift()!;
        // One share of at most `per`: turns taken together stay within it.
        this.send(slot, sharesOf(this.queue.takeTurns(per, (lane) => this.isHome(slot, lane)), per).flat());
      }
    }
    for (const slot of idle) if (!this.takeOver(slot)) break;
  }

  /**
   * Whether `slot` is to run a user's turns before others': it ran theirs last, or no
   * worker still running did. Others' users fill the rest of its share all the same, so
   * that no wave waits for one busy worker while another idles.
   */
  private isHome(slot: Slot, lane: string): boolean {
    // Everyone signed out shares a lane and no worker keeps parts for them.
    if (lane === SIGNED_OUT) return false;
    const home = this.homes.get(lane);
    return home === undefined || home === slot || home.stopping || !this.slots.has(home);
  }

  /**
   * A worker left without work takes over the second half of what the busiest share has
   * not started: the wave's last members then wait for two workers' halves, not for the
   * one worker that the machine held up (shares of a wave end up to twice apart under
   * load). A user's turn is not cut. False when no share has enough left to pay for it.
   */
  private takeOver(idle: Slot): boolean {
    let from: Slot | null = null;
    let cut = 0;
    for (const slot of this.slots) {
      if (slot.shareId === null || slot.stopping) continue;
      const started = this.started(slot);
      const left = slot.share.length - started;
      if (left < MIN_TAKEOVER) continue;
      const at = turnStart(slot.share, started + Math.floor(left / 2));
      if (at < slot.share.length && (!from || slot.share.length - at > from.share.length - cut)) [from, cut] = [slot, at];
    }
    if (!from) return false;
    const taken = this.cut(from, cut);
    timeline?.event("take over", { w: timeline.id(idle), from: timeline.id(from), n: taken.length });
    this.send(idle, taken);
    return true;
  }

  /** The queries of a slot's share the worker finished (not yet posted) or runs: they stay with it. */
  private started(slot: Slot): number {
    return Math.max(1, Atomics.load(slot.control, FINISHED) - slot.answered + 1);
  }

  /** Takes a share's queries from `at` on; the worker leaves those it has not started. */
  private cut(slot: Slot, at: number): Pending[] {
    const taken = slot.share.splice(at);
    Atomics.store(slot.control, KEEP, slot.answered + at);
    Atomics.store(slot.control, RECALLED, slot.shareId!);
    return taken;
  }

  /** Sends `slot` a share to run at one snapshot. */
  private send(slot: Slot, share: Pending[]) {
    slot.shareId = ++this.shares;
    slot.share = share;
    slot.answered = 0;
    Atomics.store(slot.control, FINISHED, 0);
    if (timeline) {
      const at = timeline.now();
      for (const p of share) p.sentAt = at;
      timeline.event("share", { w: timeline.id(slot), id: slot.shareId, n: share.length, hurried: share.filter((p) => p.hurried).length });
    }
    let notBefore = 0n;
    let waitingSince = Infinity;
    for (const p of slot.share) {
      if (p.notBefore > notBefore) notBefore = p.notBefore;
      if (p.inLine < waitingSince) waitingSince = p.inLine;
    }
    const reset = slot.known.size > MAX_KNOWN;
    if (reset) slot.known.clear();
    const tasks = slot.share.map((p) => this.shared(slot, p));
    const message: ToWorker = { type: "batch", id: slot.shareId, notBefore, reset, tasks, stale: slot.stale.size ? [...slot.stale] : [], waitingSince };
    if (slot.stale.size) slot.stale.clear();
    slot.worker.postMessage(message);
    this.arm(slot);
  }

  /** A task as `slot` is sent it: by id alone when the worker has it already. */
  private shared(slot: Slot, { task, id, known, knownUses }: Pending): SharedTask {
    const sent: SharedTask = { id };
    if (known !== null) sent.reads = known;
    if (knownUses !== null) sent.uses = knownUses;
    if (slot.known.get(id) !== task) {
      slot.known.set(id, task);
      sent.task = task;
    }
    return sent;
  }

  /** Each query of a share gets the full time limit from when the one before it finished. */
  private arm(slot: Slot) {
    this.disarm(slot);
    slot.timer = setTimeout(() => {
      slot.timer = null;
      if (!slot.share.length) return;
      slot.overran = true;
      void slot.worker.terminate();
    }, this.o.timeoutMs);
    slot.timer.unref();
    if (slot.share.length > 1) {
      slot.recallTimer = setTimeout(() => this.recall(slot), RECALL_MS);
      slot.recallTimer.unref();
    }
  }

  private disarm(slot: Slot) {
    slot.overdue = false;
    if (slot.timer) clearTimeout(slot.timer);
    if (slot.recallTimer) clearTimeout(slot.recallTimer);
    slot.timer = slot.recallTimer = null;
  }

  /**
   * Sends the queries waiting behind a slow one back in line; the worker leaves those it
   * has not started. While no worker is free (nor can start) to run them they stay: sent
   * back then, they only waited in line for a busy worker, which ran them in smaller
   * shares, each computing the shared results again.
   */
  private recall(slot: Slot) {
    slot.recallTimer = null;
    if (slot.shareId === null || slot.share.length < 2) return;
    if (this.slots.size >= this.o.size && ![...this.slots].some((s) => this.idle(s))) {
      slot.overdue = true;
      return;
    }
    this.sendBack(slot);
    this.dispatch();
  }

  private sendBack(slot: Slot) {
    slot.overdue = false;
    const waiting = this.cut(slot, this.started(slot));
    timeline?.event("recall", { w: timeline.id(slot), id: slot.shareId, n: waiting.length });
    this.queue.putBack(waiting);
  }

  private receive(slot: Slot, m: WorkerMessage) {
    if (m.type === "ready") {
      slot.ready = true;
      slot.thread = m.thread ?? null;
      this.onFirstReady();
    } else if (m.type === "results") {
      const began = timeline ? performance.now() : 0;
      for (const r of m.results) {
        slot.answered++;
        // Also from a result nobody waits for: the numbers it gives are used by those after it.
        slot.parts.learn(r.parts);
        this.partsComputed += r.parts?.computed?.length ?? 0;
        if (r.news) slot.texts.learn(r.news);
        const p = slot.share.shift();
        // A called-back query the worker ran before it heard: another worker answers it.
        if (!p) continue;
        if (p.lane !== SIGNED_OUT) this.homes.set(p.lane, slot);
        this.answer(p, {
          ts: r.ts,
          outcome: "pieced" in r.outcome ? { ok: true, json: slot.texts.bytesOf(r.outcome.pieced) } : r.outcome,
          reads: r.reads ? readSetOf(r.reads) : null,
          readsKey: r.readsKey,
          journal: r.journal,
          shared: r.parts && slot.parts.uses(r.parts),
          usesKey: r.usesKey,
          sentAt: p.sentAt,
        });
      }
      timeline?.span("took in", began, { n: m.results.length });
      if (!m.done) {
        if (slot.share.length) this.arm(slot);
        else this.disarm(slot);
        return;
      }
      timeline?.event("share end", { w: timeline.id(slot), id: slot.shareId, left: slot.share.length });
      this.idleWhileWaiting += m.waited ?? 0;
      slot.shareId = null;
      // A worker that read the recall before it got to them leaves queries unanswered: they go back in line.
      this.queue.putBack(slot.share);
      slot.share = [];
      this.disarm(slot);
    }
    this.dispatch();
  }

  /** One waiter's failure stays its own: the results after it in the post are still taken in. */
  private answer(p: Pending, r: QueryResult) {
    try {
      p.done(r);
    } catch (e) {
      this.o.log(`taking in a result of ${p.task.udfPath} failed: ${thrownStack(e)}`);
    }
  }

  private lost(slot: Slot, code: number) {
    this.slots.delete(slot);
    for (const [lane, home] of this.homes) if (home === slot) this.homes.delete(lane);
    this.disarm(slot);
    if (slot.stopping || this.closed) return;
    // Results are posted a few at a time: queries it finished without posting them yet run again elsewhere.
    const finished = Math.max(0, Atomics.load(slot.control, FINISHED) - slot.answered);
    const rest = slot.share.slice(0, finished);
    const running = slot.share[finished];
    rest.push(...slot.share.slice(finished + 1));
    if (running) {
      const path = running.task.udfPath;
      const text = slot.overran ? `Query ${path} took longer than ${this.o.timeoutMs / 1000} s.` : `Query ${path} stopped the worker that ran it.`;
      this.o.log(slot.overran ? `query ${path} overran its time: its worker was stopped` : `query worker stopped (exit code ${code}) while running ${path}`);
      this.answer(running, failedResult(running.notBefore, text));
    }
    // The rest of its share never started: it goes first to the next free worker.
    this.queue.putBack(rest);
    if (slot.ready) {
      this.spawn();
    } else {
      // A worker that could not even load would fail again at once: say so to what waits, and retry later.
      for (const p of this.queue.drain()) this.answer(p, failedResult(p.notBefore, "The query could not be run: its worker did not start."));
      setTimeout(() => this.spawn(), RESTART_DELAY_MS).unref();
    }
    this.dispatch();
  }
}

/** The first place at or after `at` where a user's turn begins (its lane changes), or the end. */
function turnStart(share: Pending[], at: number): number {
  while (at > 0 && at < share.length && share[at].lane === share[at - 1].lane) at++;
  return at;
}
