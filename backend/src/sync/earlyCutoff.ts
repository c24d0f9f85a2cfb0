// A commit touching a shared nested result: its dependents run again at once, or,
// where its value often comes out the same, they are held while it is computed once
// at the new snapshot, and run only if it changed.
import type { JSONValue, ReadSet } from "../runtime.js";
import type { QueryResult, QueryTask } from "../runtime/queryPool.js";
import { afterComputationOf, kindOf, worthCheckingKind } from "./cutoffRule.js";
import { hold, type LiveQuery, type SharedRecord, type Subscriber } from "./liveRecords.js";
import { timeline } from "../timeline.js";

/** What the live-query bookkeeping lends the cutoff. */
export type CutoffHost<U extends Subscriber> = {
  latest(): bigint;
  /** Tells the workers to forget their kept version of a shared result. */
  forget(key: string): void;
  /** Sends a run computing a shared result, ahead of the waiting runs; `done` hears how it went. */
  send(record: SharedRecord<U>, task: QueryTask, from: bigint, done: (r: QueryResult) => void): void;
  /** Files what a version of a shared result read; the first kept commit after `ts` that touched it. */
  refile(record: SharedRecord<U>, reads: ReadSet, ts: bigint): bigint | null;
  /** A dependent goes stale at `ts` (unless it already is, and is not held) and runs; `group`: the shared result that sent it. */
  stale(sub: LiveQuery<U>, ts: bigint, group: string): void;
  run(sub: LiveQuery<U>, group: string): void;
  /** Still the record kept for its key. */
  isKept(record: SharedRecord<U>): boolean;
  onNews(user: U): void;
};

export class EarlyCutoff<U extends Subscriber> {
  /** Shared results computed alone after a touch, and those found unchanged (their dependents kept their results). */
  checks = 0;
  unchanged = 0;

  constructor(private readonly host: CutoffHost<U>) {}

  /** A commit at `ts` wrote into a shared result's reads in these tables. */
  noteTouch(record: SharedRecord<U>, ts: bigint, tables: Iterable<string>) {
    for (const table of tables) {
      const seen = record.touches.get(table);
      if (seen) seen.last = ts;
      else record.touches.set(table, { first: ts, last: ts });
    }
  }

  /** The first commit, at `ts`, that touched a shared result good until then; `kind`: the tables it wrote there. */
  touched(record: SharedRecord<U>, ts: bigint, kind: string) {
    record.staleAt = ts;
    this.host.forget(record.key);
    if (record.digest === null || !worthCheckingKind(record.history, kind)) {
      // Run side by side on as few workers as will do: each computes the shared result once.
      for (const sub of record.dependents) this.host.stale(sub, ts, record.key);
      return;
    }
    for (const sub of record.dependents) {
      // Stale for a read of its own, or running: it runs. Held for others: held for this one too.
      if (sub.runningFrom !== null || (sub.staleAt !== null && !sub.held.size)) this.host.stale(sub, ts, record.key);
      else {
        if (sub.staleAt === null || ts < sub.staleAt) sub.staleAt = ts;
        hold(sub, record);
        timeline?.event("held", { k: timeline.id(sub), r: timeline.id(record), ts });
      }
    }
    this.check(record);
  }

  /**
   * A commit at `ts` of kind `kind` touched a shared result already stale. Those held for
   * its check run at once where that kind has been changing it: the check would most
   * likely find it changed, after they had waited for it.
   */
  touchedAgain(record: SharedRecord<U>, ts: bigint, kind: string) {
    if (!record.holding.size || worthCheckingKind(record.history, kind)) return;
    for (const sub of [...record.holding]) this.host.stale(sub, ts, record.key);
  }

  /**
   * A new version of a stale shared result, read at `ts`, was computed (by a check or a
   * dependent's run): how it came out counts against the kind of the touches it took in.
   */
  computed(record: SharedRecord<U>, digest: string | null, ts: bigint) {
    const tables: string[] = [];
    for (const [table, seen] of record.touches) {
      if (seen.first > ts) continue;
      tables.push(table);
      // Touched again after this version: that touch is still to be heard of.
      if (seen.last <= ts) record.touches.delete(table);
      else seen.first = seen.last;
    }
    if (record.digest !== null && digest !== null && tables.length) afterComputationOf(record.history, kindOf(tables), digest === record.digest);
  }

  /** Computes a touched shared result afresh, at a snapshot that holds every commit so far. */
  private check(record: SharedRecord<U>) {
    const [udfPath, args] = JSON.parse(record.key) as [string, JSONValue];
    const from = this.host.latest();
    const staleAt = record.staleAt;
    record.checking = from;
    this.checks++;
    const task: QueryTask = { udfPath, args, identity: null, journal: null, shared: true };
    timeline?.event("check", { r: timeline.id(record), from });
    this.host.send(record, task, from, (r) => {
      const kept = this.host.isKept(record);
      const current = record.checking === from && record.staleAt === staleAt && kept;
      timeline?.event("checked", { r: timeline.id(record), ts: r.ts, current, ok: r.outcome.ok });
      // A later check, sent since, decides in its turn.
      if (record.checking !== from) return kept ? undefined : this.rerunHeld(record);
      record.checking = null;
      if (current) return this.checked(record, r);
      if (!kept) return this.rerunHeld(record);
      // A dependent's run filed a newer version meanwhile (see `refiled`, which settled
      // those held on the old one where it came out the same): any still held for a touch
      // of that version wait for it to be computed.
      if (record.staleAt !== null && this.holdsAny(record)) this.checkAgain(record);
    });
  }

  /**
   * A dependent's run computed a newer version of a shared result that was stale; its
   * value before was `before`. Those held for it keep their results where it came out
   * the same (from its snapshot on), and run where it did not. Without this, a member's
   * run that happened to compute presence afresh after a heartbeat would send every
   * other member's page to run again, though nobody arrived or left.
   */
  refiled(record: SharedRecord<U>, before: string | null) {
    if (!this.holdsAny(record)) return;
    if (before === null || record.digest !== before) return this.rerunHeld(record);
    this.keepHeld(record, record.validFrom, record.staleAt);
    if (record.staleAt !== null && record.checking === null) this.checkAgain(record);
  }

  /**
   * A touched shared result computed afresh at `r.ts`: the same value there means the
   * held dependents' results are good from that snapshot on (nothing else they read
   * was touched, or they would be running), until the next touch, which is checked in
   * turn. A new value is filed, and they run again.
   */
  private checked(record: SharedRecord<U>, r: QueryResult) {
    const use = r.outcome.ok && r.shared?.length === 1 && r.shared[0].key === record.key ? r.shared[0] : null;
    if (!use?.reads) return this.rerunHeld(record);
    const next = this.host.refile(record, use.reads, use.ts);
    const digest = use.digest ?? null;
    timeline?.event("compared", { r: timeline.id(record), same: digest === record.digest, next });
    this.computed(record, digest, use.ts);
    if (digest === record.digest) {
      this.unchanged++;
      record.staleAt = next;
      this.keepHeld(record, use.ts, next);
      if (next !== null) {
        this.host.forget(record.key);
        // Nobody waits for it any more (a touch since sent them to run): their runs compute it.
        if (this.holdsAny(record)) this.checkAgain(record);
      }
      return;
    }
    record.validFrom = use.ts;
    record.digest = digest;
    record.staleAt = next;
    if (next !== null) this.host.forget(record.key);
    this.rerunHeld(record);
  }

  /** The value of a shared result held for is the same at `ts`, and stays so until `next` (null: no touch since). */
  private keepHeld(record: SharedRecord<U>, ts: bigint, next: bigint | null) {
    for (const sub of record.holding) {
      // Its result holds from this snapshot on while none of the results it is still held for has changed.
      if (sub.ts < ts) sub.ts = ts;
      if (next === null) sub.held.delete(record);
      sub.staleAt = firstStale(sub.held);
      for (const user of sub.users) this.host.onNews(user);
    }
    // Untouched since: none of them waits for it any more, let go of at once (a space's page holds every member).
    if (next === null) record.holding.clear();
  }

  /** Touched since the version just computed: checked again, unless those kinds of touch have been changing it. */
  private checkAgain(record: SharedRecord<U>) {
    if (worthCheckingKind(record.history, kindOf(record.touches.keys()))) this.check(record);
    else this.rerunHeld(record);
  }

  private holdsAny(record: SharedRecord<U>): boolean {
    return record.holding.size > 0;
  }

  /** The dependents held for a shared result run again. */
  private rerunHeld(record: SharedRecord<U>) {
    for (const sub of [...record.holding]) this.host.run(sub, record.key);
  }
}

/** The first commit that touched one of these shared results (each stale since one), or null for none. */
function firstStale<U extends Subscriber>(held: Set<SharedRecord<U>>): bigint | null {
  let first: bigint | null = null;
  for (const record of held) if (record.staleAt !== null && (first === null || record.staleAt < first)) first = record.staleAt;
  return first;
}
