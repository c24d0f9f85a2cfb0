// Commits reach the disk off the main thread. SQLite commits into the write-ahead log
// without waiting for it (synchronous = NORMAL; it still syncs around checkpoints and
// when the log starts over), and the log file is synced here on libuv's pool after
// each commit: one sync at a time, covering every commit made before it started, so
// those made meanwhile wait for the next. Whatever tells of a commit (answers,
// transitions, jobs) waits for the sync that covers it.
//
// A failed sync stops the backend rather than failing the waiting mutations: after a
// failed sync the pages may be dropped or marked clean, so the commit is neither
// surely on disk nor undoable (readers and later commits already see it). Unanswered
// clients resend on the next start, and the record of applied mutations, stored in
// the same commit, tells whether the write got there.
//
// The writer thread syncs the commits it makes with a LogSync of its own and reports
// each sync here (`syncedElsewhere`): one sync covers every commit of the file made
// before it began, whichever connection made it. This one then syncs only its own
// thread's commits (system writes), and all of them again should the other stop.
import { closeSync, fdatasync, fdatasyncSync, openSync } from "node:fs";

/** Flushes a file's data to the disk (the platform's flush on Windows). */
export type SyncFile = (fd: number, done: (e: Error | null) => void) => void;

export type LogSyncOptions = {
  /** For tests: another way to flush the file. */
  sync?: SyncFile;
  /** A sync failed: nothing after it may be reported done. By default the error is thrown, which ends the process. */
  onFailure?: (e: Error) => void;
};

export class LogSync {
  /** The newest commit known to be on disk. */
  private synced: bigint;
  /** The newest commit made. */
  private committed: bigint;
  /** The newest commit this one must sync; later ones are synced elsewhere. */
  private own: bigint;
  private syncing = false;
  private failed: Error | null = null;
  private closed = false;
  /** Work held for a commit to be on disk, in the order it was asked for. */
  private waiting: { ts: bigint; fn: () => void }[] = [];
  private listeners: ((ts: bigint) => void)[] = [];
  private idle: (() => void)[] = [];
  private readonly fd: number;
  private readonly sync: SyncFile;
  /**
   * Syncs finished and their time from start to end, and the main thread's time in
   * starting those a commit starts (waking the thread that syncs can cost it its core),
   * for the health check.
   */
  readonly counts = { syncs: 0, syncMs: 0, startMs: 0 };

  /** `log`: the write-ahead log file, which exists once the database is open in WAL mode; `ts`: the commit on disk at open. */
  constructor(
    log: string,
    ts: bigint,
    private readonly o: LogSyncOptions = {},
  ) {
    // The log keeps its file (and so this handle) for as long as the database is open:
    // SQLite writes it over from the start after a checkpoint, and deletes it only at
    // the last close. Nothing here sets a size limit that would truncate it.
    this.fd = openSync(log, "r+");
    // What an earlier run committed may not have reached the disk before it ended.
    fdatasyncSync(this.fd);
    this.sync = o.sync ?? fdatasync;
    this.synced = this.committed = this.own = ts;
  }

  /** The newest commit that may be told of. */
  get durableTs() {
    return this.synced;
  }

  /** A commit at `ts` was made: it is synced now (unless `later`: at `syncNow`), or after the sync in flight. */
  committedAt(ts: bigint, later = false) {
    if (ts > this.committed) this.committed = ts;
    if (ts > this.own) this.own = ts;
    if (!later) this.syncNow();
  }

  /** Starts the sync of the commits made, unless one is in flight. */
  syncNow() {
    const starting = performance.now();
    this.start();
    this.counts.startMs += performance.now() - starting;
  }

  /** A commit at `ts` whose sync another thread starts and reports (`syncedElsewhere`). */
  committedElsewhere(ts: bigint) {
    if (ts > this.committed) this.committed = ts;
  }

  /** A sync begun elsewhere after the commit at `ts` finished: every commit up to `ts` is on disk. */
  syncedElsewhere(ts: bigint) {
    if (ts > this.synced && !this.failed) this.reached(ts);
    this.releaseIfSettled();
  }

  /** A sync begun elsewhere failed. */
  failedElsewhere(e: Error) {
    if (!this.failed) this.fail(e);
  }

  /** The thread that synced the commits made elsewhere stopped: this one syncs whatever it left. */
  takeOver() {
    this.own = this.committed;
    this.start();
    this.releaseIfSettled();
  }

  /** Flushes the file here for a thread that cannot (tests that hold syncs). */
  syncFor(done: (e: Error | null) => void) {
    this.sync(this.fd, done);
  }

  /** Whether syncs go another way than the platform's (tests). */
  get custom() {
    return this.o.sync !== undefined;
  }

  /** Runs `fn` once the commit at `ts` (and every one before it) is on disk; at once if it is. */
  afterSync(ts: bigint, fn: () => void) {
    if (ts <= this.synced) fn();
    else this.waiting.push({ ts, fn });
  }

  /** Resolves once the commit at `ts` is on disk; never, should a sync fail. */
  durable(ts: bigint): Promise<void> {
    if (ts <= this.synced) return Promise.resolve();
    return new Promise((resolve) => this.afterSync(ts, resolve));
  }

  /** Hears of the disk catching up, after the work held for it. */
  onSynced(fn: (ts: bigint) => void) {
    this.listeners.push(fn);
  }

  /** Resolves once every commit made so far is on disk (or a sync failed). */
  settled(): Promise<void> {
    if (this.isSettled) return Promise.resolve();
    return new Promise((resolve) => this.idle.push(resolve));
  }

  private get isSettled() {
    return !this.syncing && (this.committed <= this.synced || this.failed !== null);
  }

  /** Closes the handle once no sync is in flight. */
  close() {
    this.closed = true;
    if (!this.syncing) closeSync(this.fd);
  }

  private start() {
    if (this.syncing || this.failed || this.own <= this.synced) return;
    if (this.closed) throw new Error("The database is closed.");
    this.syncing = true;
    const covers = this.committed;
    const started = performance.now();
    this.sync(this.fd, (e) => {
      this.counts.syncs++;
      this.counts.syncMs += performance.now() - started;
      this.done(covers, e);
    });
  }

  private done(covers: bigint, e: Error | null) {
    this.syncing = false;
    if (e || this.failed) {
      if (this.closed) closeSync(this.fd);
      if (e) this.fail(e);
      else this.releaseIfSettled();
      return;
    }
    if (covers > this.synced) this.reached(covers);
    if (this.closed) closeSync(this.fd);
    else this.start();
    this.releaseIfSettled();
  }

  private reached(covers: bigint) {
    this.synced = covers;
    const ready = this.waiting.filter((w) => w.ts <= covers);
    this.waiting = this.waiting.filter((w) => w.ts > covers);
    for (const { fn } of ready) fn();
    for (const fn of this.listeners) fn(covers);
  }

  private fail(e: Error) {
    this.failed = e;
    this.releaseIfSettled();
    (this.o.onFailure ?? rethrow)(e);
  }

  private releaseIfSettled() {
    if (!this.isSettled) return;
    for (const resolve of this.idle.splice(0)) resolve();
  }
}

function rethrow(e: Error): never {
  throw e;
}
