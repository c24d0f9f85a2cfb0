// Live queries shared between connections: one per function, arguments, user and
// journal, however many connections watch it. A commit marks the ones whose reads it
// touched and sends them to the query workers; writes go on meanwhile. Each result
// belongs to the snapshot it was read at, and stays good until the first later commit
// that touches what it read: a connection is shown a timestamp only where all of its
// queries are good at once.
//
// A nested query whose result is the same for every caller (the page of a space that
// each member's list builds on) is run once and shared: a worker hands its kept
// result to every later caller, and the record here says from which snapshot it holds
// and at which commit it went stale. Its reads are filed once. A commit touching them
// sends every live query that used it to run again, or, where its value often comes
// out the same, holds them while it is computed once: see earlyCutoff.
import type { Identity, JSONValue, ReadSet } from "../runtime.js";
import type { Write, Doc } from "../storage.js";
import type { QueryPool, QueryResult, QueryTask } from "../runtime/queryPool.js";
import type { SharedUse } from "../runtime/exec.js";
import { indexKey } from "../keys.js";
import { ReadIndex, touches } from "./readIndex.js";
import { queryResultText, sameResult, type ResultText } from "./wire.js";
import { EarlyCutoff } from "./earlyCutoff.js";
import { kindOf } from "./cutoffRule.js";
import { MIN_SHARE } from "../runtime/shareSize.js";
import { timeline } from "../timeline.js";
import { RunCauses } from "./runCauses.js";
import { hold, isShared, unhold, unholdAll, type LiveQuery, type Owner, type SharedRecord, type Subscriber } from "./liveRecords.js";

export type { LiveQuery, SharedRecord, Subscriber } from "./liveRecords.js";

/** Most live queries a commit may send to run again for them to go before the waiting ones. */
export const SMALL_WAVE = 32;

/** A commit kept to check results read before it; `tables` are those it wrote. */
type Commit = { ts: bigint; writes: Write[]; tables: Set<string> };

export type LiveQueriesOptions<U extends Subscriber> = {
  pool: Pick<QueryPool, "runThen"> & Partial<Pick<QueryPool, "forget" | "hurry">>;
  /** The latest commit's timestamp. */
  latest: () => bigint;
  /** An index's declared fields. */
  fieldsOf: (table: string, index: string) => string[];
  /** Hears of each user whose live query has a new result (or the same one, newly good). */
  onNews: (user: U) => void;
};

export class LiveQueries<U extends Subscriber> {
  private subs = new Map<string, LiveQuery<U>>();
  private shared = new Map<string, SharedRecord<U>>();
  private index: ReadIndex<Owner<U>>;
  private keyOf: (table: string, index: string, doc: Doc) => Buffer;
  /** Commits since the oldest snapshot a running query may read, to check its result against. */
  private recent: Commit[] = [];
  private running = 0;
  /** Runs in the order they were sent, each with the commit its snapshot includes at least. */
  private sent: { owner: Owner<U>; from: bigint }[] = [];
  private sentHead = 0;
  /** Runs sent, results dropped for a shared result gone stale under them, and results whose reads were filed anew. */
  private runs = 0;
  private dropped = 0;
  private refiled = 0;
  /**
   * Shared results computed again while a good version was on record: of more
   * dependents than one worker's share (their runs go to several workers, each
   * computing it), and of fewer (a member's own parts, on a worker not their home).
   */
  private again = { wide: 0, narrow: 0 };
  private cutoff: EarlyCutoff<U>;
  /** Per function that answered: runs settled, and how many of them came out as before (wasted work). */
  private perFunction = new Map<string, { runs: number; same: number }>();
  private causes = new RunCauses();

  constructor(private readonly o: LiveQueriesOptions<U>) {
    // A written document's key in one index is asked for again by every result checked
    // against its commit: it is encoded once.
    const keys = new WeakMap<Doc, Map<string, Buffer>>();
    this.keyOf = (table, index, doc) => {
      let byIndex = keys.get(doc);
      if (!byIndex) keys.set(doc, (byIndex = new Map<string, Buffer>()));
      let key = byIndex.get(index);
      if (!key) byIndex.set(index, (key = indexKey(doc, o.fieldsOf(table, index))));
      return key;
    };
    this.index = new ReadIndex(this.keyOf);
    this.cutoff = new EarlyCutoff<U>({
      latest: o.latest,
      forget: (key) => o.pool.forget?.([key]),
      send: (record, task, from, done) => {
        this.send(record, task, from, { reads: null, uses: null }, null, done);
        // Every query held for it waits for this one run: it goes before the line.
        o.pool.hurry?.(new Set([task]));
      },
      refile: (record, reads, ts) => {
        this.index.add(record, reads);
        return this.firstTouch(reads, ts);
      },
      stale: (sub, ts, group) => this.stale(sub, ts, group),
      run: (sub, group) => this.run(sub, group),
      isKept: (record) => this.shared.get(record.key) === record,
      onNews: o.onNews,
    });
  }

  stats() {
    const byFunction = Object.fromEntries(this.perFunction);
    return { liveQueries: this.subs.size, sharedResults: this.shared.size, running: this.running, runs: this.runs, dropped: this.dropped, refiled: this.refiled, computedAgain: { ...this.again }, checks: this.cutoff.checks, unchanged: this.cutoff.unchanged, byFunction, byCause: this.causes.stats(), ...this.index.stats() };
  }

  subscribe(user: U, udfPath: string, args: JSONValue, identity: Identity | null, journal: string | null): LiveQuery<U> {
    const key = JSON.stringify([udfPath, args, identity?.tokenIdentifier ?? null, journal]);
    let sub = this.subs.get(key);
    if (!sub) {
      sub = { key, udfPath, args, identity, journal, resultText: "", modification: null, ts: 0n, staleAt: null, reads: null, readsKey: null, runningFrom: null, argsChecked: false, task: null, uses: new Set(), usedList: [], usedRecords: [], usesKey: null, held: new Set(), hurryNext: false, users: new Set() };
      this.subs.set(key, sub);
    }
    sub.users.add(user);
    if (!sub.modification) this.run(sub);
    return sub;
  }

  release(user: U, sub: LiveQuery<U>) {
    sub.users.delete(user);
    if (sub.users.size === 0) {
      this.subs.delete(sub.key);
      this.index.remove(sub);
      for (const record of sub.uses) this.unuse(record, sub);
      sub.uses.clear();
    }
  }

  /**
   * Marks the live queries a commit touched and sends them to be run again (right after
   * the commit). Those of a commit that touched few go before the waiting ones: a
   * message into a duet costs a handful of runs, and waited behind every member's runs
   * of a message into a big space, seconds at a thousand members.
   */
  onCommit(ts: bigint, writes: Write[]) {
    this.causes.committed(ts, writes);
    if (this.running) this.recent.push({ ts, writes, tables: new Set(writes.map((w) => w.table)) });
    const reached = new Set<LiveQuery<U>>();
    let few = true;
    const reach = (sub: LiveQuery<U>) => {
      if (few) reached.add(sub);
      few &&= reached.size <= SMALL_WAVE;
    };
    /** Shared results touched, each with the tables whose writes reached its reads (the kind of touch). */
    const touched = new Map<SharedRecord<U>, Set<string>>();
    for (const w of writes) {
      this.index.touched(w, (owner) => {
        // Read at or after this commit, so it holds it already: the writer thread commits
        // before this thread hears of it, and a worker's snapshot may be that new.
        if (heldAlready(owner, ts)) return;
        if (!isShared(owner)) {
          reach(owner);
          this.stale(owner, ts, null);
          return;
        }
        let tables = touched.get(owner);
        if (!tables) {
          touched.set(owner, (tables = new Set()));
          if (few) for (const sub of owner.dependents) reach(sub);
        }
        tables.add(w.table);
      });
    }
    const fresh = new Set<SharedRecord<U>>();
    /** Touched again while stale: a worker may have computed it since the first touch, before this one. */
    const again: SharedRecord<U>[] = [];
    for (const [record, tables] of touched) {
      this.cutoff.noteTouch(record, ts, tables);
      if (record.staleAt === null) fresh.add(record);
      else again.push(record);
    }
    // Its new version is not heard of yet here, so nothing else tells the workers it went
    // stale: one of them handed it to runs at later snapshots, whose results were then
    // dropped, and their members waited for another run after the whole wave.
    if (again.length) this.o.pool.forget?.(new Set(again.map((record) => record.key)));
    for (const record of narrowestFirst(fresh)) this.cutoff.touched(record, ts, kindOf(touched.get(record)!));
    for (const record of again) this.cutoff.touchedAgain(record, ts, kindOf(touched.get(record)!));
    if (few && reached.size) this.hurry(reached);
  }

  /** A live query goes stale at `ts` and runs; `group`: the shared result whose change sent it, if any. */
  private stale(sub: LiveQuery<U>, ts: bigint, group: string | null) {
    // Held for shared results, and now touched otherwise: it runs whatever they turn out to be.
    if (sub.held.size) return this.run(sub, group, ts);
    if (sub.staleAt !== null) return;
    sub.staleAt = ts;
    timeline?.event("stale", { k: timeline.id(sub), ts });
    this.run(sub, group);
  }

  /**
   * Runs these before the others still waiting: a sender waits for its own queries to show
   * its change. Those already with a worker read a snapshot before the change: their next
   * run goes first instead, or a duet's member whose rail was in a big space's share waited
   * for that rail behind the whole line.
   */
  hurry(subs: Iterable<LiveQuery<U>>) {
    const tasks = new Map<QueryTask, LiveQuery<U>>();
    for (const sub of subs) if (sub.runningFrom !== null && sub.task) tasks.set(sub.task, sub);
    if (!tasks.size || !this.o.pool.hurry) return;
    for (const task of this.o.pool.hurry(new Set(tasks.keys()))) tasks.get(task)!.hurryNext = true;
  }

  /**
   * The latest timestamp, not older than `atLeast`, at which every one of `subs` has a
   * good result; null while one of them waits for a run.
   */
  consistentTs(subs: Iterable<LiveQuery<U>>, atLeast: bigint): bigint | null {
    return this.consistentRange(subs, atLeast)?.hi ?? null;
  }

  /** Every timestamp from `lo` to `hi` would do for `consistentTs`. */
  consistentRange(subs: Iterable<LiveQuery<U>>, atLeast: bigint): { lo: bigint; hi: bigint } | null {
    let lo = atLeast;
    let hi = this.o.latest();
    for (const sub of subs) {
      if (!sub.modification) return null;
      if (sub.ts > lo) lo = sub.ts;
      if (sub.staleAt !== null && sub.staleAt - 1n < hi) hi = sub.staleAt - 1n;
    }
    return hi >= lo ? { lo, hi } : null;
  }

  /** Why `consistentTs` finds no timestamp for `subs`: the query not yet run, or the one stale earliest and the one read latest. */
  blockers(subs: Iterable<LiveQuery<U>>): { unrun?: LiveQuery<U>; stale?: LiveQuery<U>; newest?: LiveQuery<U> } {
    let stale: LiveQuery<U> | undefined;
    let newest: LiveQuery<U> | undefined;
    for (const sub of subs) {
      if (!sub.modification) return { unrun: sub };
      if (sub.staleAt !== null && (!stale || sub.staleAt < stale.staleAt!)) stale = sub;
      if (!newest || sub.ts > newest.ts) newest = sub;
    }
    return { stale, newest };
  }

  /**
   * `group`: the shared result whose change sent it again, if any; `cause`: the commit
   * that sent it (by default the first that touched it); `again`: its last run waited
   * its turn and came back too late to show (see the pool's `runThen`).
   */
  private run(sub: LiveQuery<U>, group: string | null = null, cause = sub.staleAt, again = false) {
    if (sub.runningFrom !== null || this.subs.get(sub.key) !== sub) return;
    unholdAll(sub);
    const from = this.o.latest();
    sub.runningFrom = from;
    this.runs++;
    this.causes.ran(sub.udfPath, cause);
    timeline?.event("queued", { k: timeline.id(sub), from });
    sub.task ??= { udfPath: sub.udfPath, args: sub.args, identity: sub.identity, journal: sub.journal, argsChecked: sub.argsChecked };
    this.send(
      sub,
      sub.task,
      from,
      { reads: sub.readsKey, uses: sub.usesKey },
      group,
      (r) => {
        sub.runningFrom = null;
        this.settle(sub, r);
      },
      again,
    );
  }

  /**
   * Runs it again, its last run come back stale or dropped: back in front of its lane,
   * not behind the wave of the commit that made it late (a member whose list was with a
   * worker when a message came waited for that message's whole wave a second time);
   * first in line when a small commit reached it meanwhile.
   */
  private runAgain(sub: LiveQuery<U>, hurried: boolean) {
    this.run(sub, null, sub.staleAt, true);
    if (hurried) this.hurry([sub]);
  }

  /**
   * Sends a run to the pool, kept in line (with the commit its snapshot includes at least) until `done` has heard its result.
   * `known`: the keys of the reads and of the shared results the owner holds, which then need not come back.
   */
  private send(owner: Owner<U>, task: QueryTask, from: bigint, known: { reads: string | null; uses: string | null }, group: string | null, done: (r: QueryResult) => void, again = false) {
    this.running++;
    this.sent.push({ owner, from });
    this.o.pool.runThen(
      task,
      from,
      (r) => {
        this.running--;
        done(r);
        this.afterRun();
      },
      known.reads,
      group,
      known.uses,
      again,
    );
  }

  private afterRun() {
    // Commits are kept only while a run may have read a snapshot older than them.
    if (this.running === 0) {
      this.recent = [];
      this.sent = [];
      this.sentHead = 0;
    } else this.trim();
  }

  private settle(sub: LiveQuery<U>, r: QueryResult) {
    // Every connection let go of it while it ran: filing it now would keep it for nobody.
    if (this.subs.get(sub.key) !== sub) return;
    const hurried = sub.hurryNext;
    sub.hurryNext = false;
    const shared = this.sharedOf(sub, r);
    const uses = shared && this.usesOf(sub, r, shared);
    timeline?.event("ended", { k: timeline.id(sub), ts: r.ts, sent: r.sentAt, dropped: !uses });
    // A shared result that went stale at or before this snapshot: the result is never shown.
    if (!uses) {
      this.dropped++;
      // The next run lists its shared results in full.
      sub.usesKey = null;
      for (const u of shared ?? []) {
        const record = this.shared.get(u.key);
        if (record) this.unuse(record, sub);
        else this.o.pool.forget?.([u.key]);
      }
      this.runAgain(sub, hurried);
      return;
    }
    const journal = JSON.stringify(r.journal ?? sub.journal);
    const { resultText, modification } = queryResultText(r.outcome, journal);
    this.count(sub, r, resultText);
    sub.resultText = resultText;
    sub.modification = modification;
    sub.ts = r.ts;
    if (r.outcome.ok && !sub.argsChecked) {
      sub.argsChecked = true;
      sub.task = null;
    }
    // A run that read what the last one read comes without its reads, and one that never
    // got to read (its worker failed) keeps what the last run read. Filed again only
    // when it read something else this time.
    if (r.reads && (r.readsKey === undefined || r.readsKey !== sub.readsKey)) {
      sub.reads = r.reads;
      sub.readsKey = r.readsKey ?? null;
      this.index.add(sub, r.reads);
      this.refiled++;
    }
    const reads = sub.reads;
    sub.staleAt = null;
    if (reads) sub.staleAt = this.firstTouch(reads, r.ts);
    const ownTouch = sub.staleAt;
    if (uses.staleAt !== null && (sub.staleAt === null || uses.staleAt < sub.staleAt)) sub.staleAt = uses.staleAt;
    if (ownTouch === null && sub.staleAt !== null) this.holdForChecks(sub, shared ?? [], uses.records);
    this.useAll(sub, uses.records);
    // Kept as listed, in step with the records: the keys are the strings the worker's
    // numbers stand for, met again by its next list.
    if (r.shared) for (const u of r.shared) if (u.reads) u.reads = null;
    sub.usedList = shared;
    sub.usesKey = r.usesKey ?? null;
    // Also when the text is unchanged: a connection may have waited for this query to be good again.
    for (const user of sub.users) this.o.onNews(user);
    if (sub.staleAt !== null && !sub.held.size) this.runAgain(sub, hurried);
  }

  /**
   * A result stale only for shared results now being checked, built on the very versions
   * the checks compare with: held for them, as it would have been had it not been
   * running when they were touched.
   */
  private holdForChecks(sub: LiveQuery<U>, shared: SharedUse[], records: SharedRecord<U>[]) {
    const stale: SharedRecord<U>[] = [];
    for (let i = 0; i < shared.length; i++) {
      const u = shared[i];
      const record = records[i];
      const staleAt = u.reads ? this.firstTouch(u.reads, u.ts) : record.staleAt;
      if (staleAt === null) continue;
      const sameVersion = u.reads === null || u.digest === record.digest;
      if (record.checking === null || record.staleAt !== staleAt || !sameVersion) return;
      stale.push(record);
    }
    unholdAll(sub);
    for (const record of stale) hold(sub, record);
  }

  /** Counts a settled run under its function; only functions that answered, so a client's made-up paths add no entries. */
  private count(sub: LiveQuery<U>, r: QueryResult, resultText: ResultText) {
    if (!r.outcome.ok || !sub.modification) return;
    let c = this.perFunction.get(sub.udfPath);
    if (!c) this.perFunction.set(sub.udfPath, (c = { runs: 0, same: 0 }));
    c.runs++;
    if (sameResult(sub.resultText, resultText)) c.same++;
  }

  /**
   * The shared results a result used, in the order listed, and the first commit after
   * the versions used that touched one of them; null when one of them is not good at
   * the result's snapshot (stale by then, or a version no record vouches for).
   */
  private usesOf(sub: LiveQuery<U>, r: QueryResult, shared: SharedUse[]): { records: SharedRecord<U>[]; staleAt: bigint | null } | null {
    const records: SharedRecord<U>[] = [];
    let first: bigint | null = null;
    // A rail lists a few dozen parts, mostly the same ones as its last run: those are
    // found by their place in that list, not by looking their long keys up again.
    const last = sub.usedList;
    for (let i = 0; i < shared.length; i++) {
      const u = shared[i];
      let record = i < last.length && (last[i] === u || last[i].key === u.key) ? sub.usedRecords[i] : this.shared.get(u.key);
      let staleAt: bigint | null;
      if (u.reads) {
        // Computed by this run: good until the first kept commit that touched it.
        staleAt = this.firstTouch(u.reads, u.ts);
        if (!record || record.staleAt !== null) {
          const known = record !== undefined;
          if (!record) this.shared.set(u.key, (record = { key: u.key, validFrom: u.ts, staleAt, digest: null, checking: null, history: new Map(), touches: new Map(), dependents: new Set(), holding: new Set() }));
          else this.cutoff.computed(record, u.digest ?? null, u.ts);
          const before = record.digest;
          record.validFrom = u.ts;
          record.staleAt = staleAt;
          record.digest = u.digest ?? null;
          this.index.add(record, u.reads);
          if (staleAt !== null) this.o.pool.forget?.([u.key]);
          if (known) this.cutoff.refiled(record, before);
        } else if (record.validFrom <= u.ts) this.again[record.dependents.size > MIN_SHARE ? "wide" : "narrow"]++;
      } else {
        // Taken from a worker's keeping: good while the record's version covers it.
        if (!record || record.validFrom > u.ts || (record.staleAt !== null && record.staleAt <= u.ts)) {
          // The run that computed this version was dropped unheard (its live query let go
          // meanwhile): unless the workers forget it, every run again is handed it again.
          this.o.pool.forget?.([u.key]);
          return null;
        }
        staleAt = record.staleAt;
      }
      if (staleAt !== null && staleAt <= r.ts) return null;
      records.push(record);
      if (staleAt !== null && (first === null || staleAt < first)) first = staleAt;
    }
    return { records, staleAt: first };
  }

  /** A live query is built on `records` now; those of its last result it no longer uses are let go. */
  private useAll(sub: LiveQuery<U>, records: SharedRecord<U>[]) {
    const last = sub.usedRecords;
    sub.usedRecords = records;
    // Mostly the same records, at newer versions: nothing to count again.
    if (records.length === last.length && records.every((record, i) => record === last[i])) return;
    // Used before letting go of the old ones: a record the new result keeps is never dropped in between.
    for (const record of records) record.dependents.add(sub);
    const before = sub.uses;
    sub.uses = new Set(records);
    for (const record of before) this.unuse(record, sub);
  }

  /**
   * The shared results a run used: as listed, or (left out) the list of its last run,
   * which the run's key names; null when the key names another list.
   */
  private sharedOf(sub: LiveQuery<U>, r: QueryResult): SharedUse[] | null {
    if (r.shared) return r.shared;
    if (r.usesKey === undefined) return [];
    return r.usesKey === sub.usesKey ? sub.usedList : null;
  }

  /** A live query no longer uses a shared result: one nobody uses is dropped, here and on the workers. */
  private unuse(record: SharedRecord<U>, sub: LiveQuery<U>) {
    // Still in use by the result it keeps showing.
    if (sub.uses.has(record) && this.subs.get(sub.key) === sub) return;
    record.dependents.delete(sub);
    unhold(sub, record);
    if (record.dependents.size || this.shared.get(record.key) !== record) return;
    this.shared.delete(record.key);
    this.index.remove(record);
    this.o.pool.forget?.([record.key]);
  }

  /** The first kept commit after `ts` that touches `reads`, or null. */
  private firstTouch(reads: ReadSet, ts: bigint): bigint | null {
    const recent = this.recent;
    // Commits are kept in timestamp order: skip those the snapshot already holds.
    let lo = 0;
    let hi = recent.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (recent[mid].ts > ts) hi = mid;
      else lo = mid + 1;
    }
    if (lo === recent.length) return null;
    // A document read by id may be written in any table; ranges only in their own.
    const anyDoc = reads.docs.size > 0;
    for (let i = lo; i < recent.length; i++) {
      const c = recent[i];
      if (!anyDoc && !reads.ranges.some((r) => c.tables.has(r.table))) continue;
      if (c.writes.some((w) => touches(reads, w, this.keyOf))) return c.ts;
    }
    return null;
  }

  /** Drops commits older than every snapshot a running query may still read. */
  private trim() {
    // Runs are sent at ever later commits: the oldest one still running is the first in line.
    const sent = this.sent;
    while (this.sentHead < sent.length) {
      const { owner, from } = sent[this.sentHead];
      if (isShared(owner) ? owner.checking === from : owner.runningFrom === from && this.subs.get(owner.key) === owner) break;
      this.sentHead++;
    }
    if (this.sentHead > 1024 && this.sentHead * 2 > sent.length) {
      this.sent = sent.slice(this.sentHead);
      this.sentHead = 0;
    }
    const oldest = this.sent[this.sentHead]?.from;
    let keep = 0;
    while (keep < this.recent.length && (oldest === undefined || this.recent[keep].ts <= oldest)) keep++;
    if (keep > 0) this.recent = this.recent.slice(keep);
  }
}

/**
 * The shared results a commit touched, those fewer live queries are built on first: their
 * dependents' lanes are opened first, and so served first. A message into a big space
 * touches its page, held by those who have it open, and its newest message, which every
 * member's rail reads: those reading the space get their turn at the start of the wave
 * rather than anywhere in it, and the rails of the others follow.
 */
export function narrowestFirst<T extends { dependents: Set<unknown> }>(records: Set<T>): T[] {
  const list = [...records];
  if (list.length > 1) list.sort((a, b) => a.dependents.size - b.dependents.size);
  return list;
}

/** Whether `owner`'s result (or version) is good at a snapshot that holds the commit at `ts`. */
function heldAlready<U extends Subscriber>(owner: Owner<U>, ts: bigint): boolean {
  if (isShared(owner)) return owner.staleAt === null && owner.validFrom >= ts;
  return owner.modification !== null && owner.staleAt === null && owner.ts >= ts;
}
