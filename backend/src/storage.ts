// SQLite storage: documents as Convex JSON text, every index as (index, key) rows
// whose keys sort like the values they encode, so index ranges are SQL range scans.
import { closeSync, fdatasyncSync, openSync, statSync } from "node:fs";
import Database from "better-sqlite3";
import { convexToJson, type Value } from "convex/values";
import { fieldValue, indexKey } from "./keys.js";
import { newId } from "./ids.js";
import { Reader, CREATION_INDEX, docFromJson, type Doc } from "./reader.js";
import { realNow } from "./clock.js";
import { LogSync, type LogSyncOptions } from "./logSync.js";
import { Checkpoints } from "./checkpoints.js";
import { resultText } from "./runtime/resultText.js";

export type Write = { table: string; id: string; before: Doc | null; after: Doc | null };
export { SYSTEM_TABLES, CREATION_INDEX, type Doc, type Row } from "./reader.js";

const FIRST_USER_TABLE = 10001;
const BACKFILL_CHUNK = 1000;
/** About what the log holds between checkpoints. */
const LOG_RESERVE_BYTES = 4 << 20;
/** Four times SQLite's own mark: the checkpoint thread keeps a steady log far below it. */
const WRITER_CHECKPOINTS_AT_PAGES = 4000;
/** SQLite's own mark, for a writer whose checkpoint thread stopped. */
const SQLITE_CHECKPOINTS_AT_PAGES = 1000;

/** Opens (and on first use lays out) the database for the one writer; `first`: the process's first connection, which sizes the log. */
function openForWriting(file: string, first: boolean): Database.Database {
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  // Commits do not wait for the disk here: LogSync syncs the log off the main thread.
  db.pragma("synchronous = NORMAL");
  db.pragma("foreign_keys = OFF");
  // Checkpoints run on a thread of their own (see checkpoints.ts); the writer checkpoints
  // only a log that grew past this many pages anyway, in a burst between two of them.
  db.pragma(`wal_autocheckpoint = ${WRITER_CHECKPOINTS_AT_PAGES}`);
  db.exec(`
      CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS tables (name TEXT PRIMARY KEY, num INTEGER NOT NULL UNIQUE);
      CREATE TABLE IF NOT EXISTS docs (id TEXT PRIMARY KEY, tbl TEXT NOT NULL, json TEXT NOT NULL) WITHOUT ROWID;
      -- Tables are listed through their creation-time index: an index of documents by
      -- table cost a random page per insert at every commit.
      DROP INDEX IF EXISTS docs_tbl;
      CREATE TABLE IF NOT EXISTS idx (ix TEXT NOT NULL, k BLOB NOT NULL, id TEXT NOT NULL, PRIMARY KEY (ix, k)) WITHOUT ROWID;
      CREATE TABLE IF NOT EXISTS index_defs (ix TEXT PRIMARY KEY, tbl TEXT NOT NULL, fields TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS applied_mutations (session TEXT NOT NULL, request INTEGER NOT NULL, result TEXT NOT NULL, ts TEXT NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (session, request)) WITHOUT ROWID;
    `);
  if (first) reserveLog(db, file);
  return db;
}

/**
 * Grows a new or small write-ahead log to its working size once, at open. While the
 * log file grows, every commit's sync must also record the file's new size, which
 * made the first few hundred commits after each start about twice as slow.
 */
function reserveLog(db: Database.Database, file: string) {
  const log = `${file}-wal`;
  let size = 0;
  try {
    size = statSync(log).size;
  } catch {
    // No log yet.
  }
  // Pages still cached at the rollback never reach the file: it ends a little short of the reserve.
  if (size >= LOG_RESERVE_BYTES / 2) return;
  // With a tiny page cache the transaction spills its pages into the log; rolled back,
  // they never become part of the database, and later commits write over them.
  const cacheSize = db.pragma("cache_size", { simple: true });
  db.pragma("cache_size = 16");
  try {
    db.exec("BEGIN IMMEDIATE");
    try {
      db.exec(`CREATE TABLE log_reserve (b BLOB); INSERT INTO log_reserve (b) VALUES (zeroblob(${LOG_RESERVE_BYTES}));`);
    } finally {
      db.exec("ROLLBACK");
    }
  } finally {
    db.pragma(`cache_size = ${Number(cacheSize)}`);
  }
  // Synced here rather than by the first commit.
  const fd = openSync(log, "r+");
  try {
    fdatasyncSync(fd);
  } finally {
    closeSync(fd);
  }
}

/**
 * `checkpointEveryMs`: for tests, how often the log is checkpointed. `writerThread`: the
 * connection of the thread that runs mutation groups, which syncs its own commits; the
 * main thread's store checkpoints the log, and hands each group the clock (see `clock`).
 */
export type StoreOptions = LogSyncOptions & { checkpointEveryMs?: number; writerThread?: boolean };

/** The commit timestamp and the last creation time handed out: both only grow, whichever connection commits. */
export type StoreClock = { ts: bigint; creationTime: number };

export class Store extends Reader {
  /** Where the database lives: query workers open it read-only. */
  readonly file: string;
  /** Tables this connection made, so that another connection knows to read the names again. */
  tablesMade = 0;

  private lastCreationTime = 0;
  private writes: Map<string, Write> | null = null;
  /** Per open savepoint, innermost last: each written id's entry in `writes` before the savepoint. */
  private undo: Map<string, Write | undefined>[] = [];
  private txStatements = new Map<string, Database.Statement>();
  private stmt: Record<string, Database.Statement>;
  private readonly logSync: LogSync;
  private readonly writerThread: boolean;
  private readonly checkpoints: Checkpoints | null;
  /** The writer threads' syncs as they reported them (a new thread counts from nothing). */
  private writerSyncs: LogSync["counts"] = { syncs: 0, syncMs: 0, startMs: 0 };

  constructor(file: string, sync: StoreOptions = {}) {
    super(openForWriting(file, !sync.writerThread));
    this.file = file;
    this.writerThread = !!sync.writerThread;
    this.logSync = new LogSync(`${file}-wal`, this.ts, sync);
    this.checkpoints = sync.writerThread ? null : new Checkpoints(file, () => this.checkpointHere(), sync.checkpointEveryMs);
    this.stmt = {
      setMeta: this.db.prepare("INSERT INTO meta (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v"),
      putDoc: this.db.prepare("INSERT INTO docs (id, tbl, json) VALUES (?, ?, ?) ON CONFLICT(id) DO UPDATE SET json = excluded.json"),
      delDoc: this.db.prepare("DELETE FROM docs WHERE id = ?"),
      putIdx: this.db.prepare("INSERT INTO idx (ix, k, id) VALUES (?, ?, ?)"),
      delIdx: this.db.prepare("DELETE FROM idx WHERE ix = ? AND k = ?"),
      addTable: this.db.prepare("INSERT INTO tables (name, num) VALUES (?, ?)"),
      applied: this.db.prepare("SELECT result, ts FROM applied_mutations WHERE session = ? AND request = ?"),
      apply: this.db.prepare("INSERT OR REPLACE INTO applied_mutations (session, request, result, ts, at) VALUES (?, ?, ?, ?, ?)"),
      touchApplied: this.db.prepare("UPDATE applied_mutations SET at = ? WHERE session = ? AND request = ?"),
      forgetApplied: this.db.prepare("DELETE FROM applied_mutations WHERE session = ? AND request = ?"),
      forgetAppliedBelow: this.db.prepare("DELETE FROM applied_mutations WHERE session = ? AND request < ?"),
      pruneApplied: this.db.prepare("DELETE FROM applied_mutations WHERE at < ?"),
    };
    this.lastCreationTime = Number(this.ts / 1_000_000n);
  }

  /** The checkpoint thread stopped: the writer checkpoints at SQLite's own mark again. */
  private checkpointHere() {
    if (this.db.open) this.db.pragma(`wal_autocheckpoint = ${SQLITE_CHECKPOINTS_AT_PAGES}`);
  }

  /** Makes sure a table (and its creation-time index) exists; returns its number. */
  ensureTable(name: string): number {
    let num = this.numberByTable.get(name);
    if (num === undefined) {
      num = Math.max(FIRST_USER_TABLE - 1, ...this.tableByNumber.keys()) + 1;
      this.stmt.addTable.run(name, num);
      this.tableByNumber.set(num, name);
      this.numberByTable.set(name, num);
      this.tablesMade++;
    }
    if (!this.indexMap(name).has(CREATION_INDEX)) this.defineIndex(name, CREATION_INDEX, []);
    return num;
  }

  private defineIndex(table: string, name: string, fields: string[]) {
    const ix = `${table}.${name}`;
    this.db.prepare("DELETE FROM idx WHERE ix = ?").run(ix);
    this.db
      .prepare("INSERT INTO index_defs (ix, tbl, fields) VALUES (?, ?, ?) ON CONFLICT(ix) DO UPDATE SET fields = excluded.fields")
      .run(ix, table, JSON.stringify(fields));
    this.backfill(table, ix, name === CREATION_INDEX, fields);
    this.indexMap(table).set(name, fields);
  }

  /**
   * Indexes the documents already stored, found through the table's creation-time
   * index (that index itself from a scan of every document). Read a chunk at a time:
   * the connection cannot write while a statement of it is still reading.
   */
  private backfill(table: string, ix: string, creationIndex: boolean, fields: string[]) {
    const next = creationIndex
      ? this.db.prepare("SELECT id AS after, json FROM docs WHERE tbl = ? AND id > ? ORDER BY id LIMIT ?")
      : this.db.prepare("SELECT i.k AS after, d.json AS json FROM idx i JOIN docs d ON d.id = i.id WHERE i.ix = ? AND i.k > ? ORDER BY i.k LIMIT ?");
    let after: string | Buffer = creationIndex ? "" : Buffer.alloc(0);
    for (;;) {
      const rows = next.all(creationIndex ? table : `${table}.${CREATION_INDEX}`, after, BACKFILL_CHUNK) as { after: string | Buffer; json: string }[];
      for (const { json } of rows) {
        const doc = docFromJson(json);
        this.stmt.putIdx.run(ix, indexKey(doc, fields), doc._id);
      }
      if (rows.length < BACKFILL_CHUNK) return;
      after = rows[rows.length - 1].after;
    }
  }

  /** Brings the stored indexes in line with the schema: new ones are backfilled, dropped ones removed. */
  applySchema(tables: { tableName: string; indexes: { indexDescriptor: string; fields: string[] }[] }[]) {
    this.db.transaction(() => {
      const wanted = new Map<string, Map<string, string[]>>();
      for (const name of [...this.numberByTable.keys()]) wanted.set(name, new Map([[CREATION_INDEX, []]]));
      for (const t of tables) {
        const m = new Map<string, string[]>([[CREATION_INDEX, []]]);
        for (const i of t.indexes) m.set(i.indexDescriptor, i.fields);
        wanted.set(t.tableName, m);
      }
      for (const [table, want] of wanted) {
        this.ensureTable(table);
        const have = this.indexMap(table);
        for (const [name, fields] of want) {
          if (JSON.stringify(have.get(name)) !== JSON.stringify(fields)) this.defineIndex(table, name, fields);
        }
        for (const name of [...have.keys()]) {
          if (!want.has(name)) {
            const ix = `${table}.${name}`;
            this.db.prepare("DELETE FROM idx WHERE ix = ?").run(ix);
            this.db.prepare("DELETE FROM index_defs WHERE ix = ?").run(ix);
            have.delete(name);
          }
        }
      }
    })();
  }

  // --- transactions -------------------------------------------------------

  begin() {
    this.tx("BEGIN IMMEDIATE").run();
    this.writes = new Map();
    this.undo = [];
  }

  get inTransaction() {
    return this.writes !== null;
  }

  /**
   * Opens a savepoint and returns its handle. Savepoints nest strictly: each is
   * released or rolled back before the one it was opened in. What a rollback must
   * restore is kept as an undo log per savepoint, so a savepoint costs nothing in
   * proportion to what the transaction already wrote.
   */
  savepoint(): number {
    const depth = this.undo.length;
    this.tx(`SAVEPOINT s${depth}`).run();
    this.undo.push(new Map());
    return depth;
  }

  releaseSavepoint(depth: number) {
    this.innermost(depth);
    this.tx(`RELEASE s${depth}`).run();
    const done = this.undo.pop()!;
    const outer = this.undo[this.undo.length - 1];
    if (outer) for (const [id, prior] of done) if (!outer.has(id)) outer.set(id, prior);
  }

  /** Undoes everything since the savepoint, savepoints opened inside it included. */
  rollbackSavepoint(depth: number) {
    if (depth < 0 || depth >= this.undo.length) throw new Error(`No open savepoint ${depth}.`);
    this.tx(`ROLLBACK TO s${depth}`).run();
    this.tx(`RELEASE s${depth}`).run();
    while (this.undo.length > depth) {
      for (const [id, prior] of this.undo.pop()!) {
        if (prior === undefined) this.writes!.delete(id);
        else this.writes!.set(id, prior);
      }
    }
  }

  private innermost(depth: number) {
    if (depth !== this.undo.length - 1) throw new Error("Nested function calls within a mutation must finish before it does.");
  }

  /** A prepared transaction-control statement (parsed once, not on every use). */
  private tx(sql: string): Database.Statement {
    let st = this.txStatements.get(sql);
    if (!st) this.txStatements.set(sql, (st = this.db.prepare(sql)));
    return st;
  }

  /** Commits with a fresh timestamp; returns it and what changed. `extra` runs last inside the transaction. */
  commit(extra?: (ts: bigint, writes: Write[]) => void): { ts: bigint; writes: Write[] } {
    const writes = [...this.writes!.values()];
    let ts = this.ts;
    if (writes.length > 0 || extra) {
      const now = BigInt(realNow()) * 1_000_000n;
      ts = now > this.ts ? now : this.ts + 1n;
      this.stmt.setMeta.run("ts", ts.toString());
    }
    extra?.(ts, writes);
    this.tx("COMMIT").run();
    this.writes = null;
    this.undo = [];
    this.ts = ts;
    // The writer thread tells of the commit first, then starts its sync (`syncCommitted`).
    this.logSync.committedAt(ts, this.writerThread);
    return { ts, writes };
  }

  /** Starts the sync of this connection's commits (the writer thread's, after telling of them). */
  syncCommitted() {
    this.logSync.syncNow();
  }

  get clock(): StoreClock {
    return { ts: this.ts, creationTime: this.lastCreationTime };
  }

  /** The writer thread's connection takes up the clock where the last commit left it. */
  follow(clock: StoreClock) {
    this.ts = clock.ts;
    this.lastCreationTime = clock.creationTime;
  }

  /** The writer thread committed at `clock.ts` (`newTables`: and made tables), and syncs it (see `syncedElsewhere`). */
  adoptCommit(clock: StoreClock, newTables: boolean) {
    this.follow(clock);
    if (newTables) this.loadNames();
    this.logSync.committedElsewhere(clock.ts);
  }

  /** The writer thread's sync covers every commit up to `ts`; `counts`: its syncs since it last said. */
  syncedElsewhere(ts: bigint, counts: LogSync["counts"]) {
    this.writerSyncs = { syncs: this.writerSyncs.syncs + counts.syncs, syncMs: this.writerSyncs.syncMs + counts.syncMs, startMs: this.writerSyncs.startMs + counts.startMs };
    this.logSync.syncedElsewhere(ts);
  }

  /** The writer thread's sync failed: nothing after it may be told of. */
  failedElsewhere(e: Error) {
    this.logSync.failedElsewhere(e);
  }

  /** The writer thread stopped: this store syncs what it left. */
  takeOverSyncs() {
    this.logSync.takeOver();
  }

  /** For tests that hold syncs: the writer thread's syncs go through this store's. */
  get customSync() {
    return this.logSync.custom;
  }

  /** Syncs the log here on the writer thread's behalf (tests that hold syncs). */
  syncFor(done: (e: Error | null) => void) {
    this.logSync.syncFor(done);
  }

  /** The newest commit on disk: nothing newer may be told of. */
  get durableTs() {
    return this.logSync.durableTs;
  }

  /** Runs `fn` once the commit at `ts` is on disk (at once if it is). */
  afterSync(ts: bigint, fn: () => void) {
    this.logSync.afterSync(ts, fn);
  }

  /** Resolves once the commit at `ts` is on disk. */
  durable(ts: bigint): Promise<void> {
    return this.logSync.durable(ts);
  }

  /** Hears of every sync that brought the disk up to a newer commit. */
  onSynced(fn: (ts: bigint) => void) {
    this.logSync.onSynced(fn);
  }

  /** Syncs of the log so far (this thread's and the writer thread's) and the milliseconds they took; `startMs` and `syncsHere` are this thread's alone. */
  get syncs() {
    const here = this.logSync.counts;
    return { syncs: here.syncs + this.writerSyncs.syncs, syncMs: here.syncMs + this.writerSyncs.syncMs, startMs: here.startMs, syncsHere: here.syncs };
  }

  /** This connection's own syncs, for the writer thread to report. */
  get ownSyncs(): LogSync["counts"] {
    return { ...this.logSync.counts };
  }

  /** Resolves once every commit so far is on disk: before closing. */
  settled(): Promise<void> {
    return this.logSync.settled();
  }

  close() {
    this.checkpoints?.close();
    this.logSync.close();
    super.close();
  }

  rollback() {
    if (this.db.inTransaction) this.db.exec("ROLLBACK");
    this.writes = null;
    this.undo = [];
  }

  // --- documents ------------------------------------------------------------

  private record(table: string, id: string, before: Doc | null, after: Doc | null) {
    const prior = this.writes!.get(id);
    const undo = this.undo[this.undo.length - 1];
    if (undo && !undo.has(id)) undo.set(id, prior);
    this.writes!.set(id, { table, id, before: prior ? prior.before : before, after });
  }

  private indexFields(table: string) {
    return this.indexes.get(table) ?? new Map<string, string[]>();
  }

  private putIndexes(table: string, doc: Doc) {
    for (const [name, fields] of this.indexFields(table)) this.stmt.putIdx.run(`${table}.${name}`, indexKey(doc, fields), doc._id);
  }

  private dropIndexes(table: string, doc: Doc) {
    for (const [name, fields] of this.indexFields(table)) this.stmt.delIdx.run(`${table}.${name}`, indexKey(doc, fields));
  }

  /** Moves a replaced document's index rows; most updates leave most keys (and the creation index) where they were. */
  private moveIndexes(table: string, before: Doc, after: Doc) {
    for (const [name, fields] of this.indexFields(table)) {
      // A replaced document keeps its id and creation time: only its indexed fields can move it.
      if (fields.every((f) => sameScalar(fieldValue(before, f), fieldValue(after, f)))) continue;
      const from = indexKey(before, fields);
      const to = indexKey(after, fields);
      if (from.equals(to)) continue;
      const ix = `${table}.${name}`;
      this.stmt.delIdx.run(ix, from);
      this.stmt.putIdx.run(ix, to, after._id);
    }
  }

  /** A creation time later than every earlier one, so that creation order is total. */
  nextCreationTime(): number {
    let t = realNow();
    if (t <= this.lastCreationTime) t = this.lastCreationTime + 0.001;
    if (t <= this.lastCreationTime) t = this.lastCreationTime + 1;
    this.lastCreationTime = t;
    return t;
  }

  insert(table: string, fields: Record<string, Value>): Doc {
    const num = this.ensureTable(table);
    const creationTime = this.nextCreationTime();
    const doc = { ...fields, _id: newId(num, creationTime), _creationTime: creationTime } as Doc;
    // A new id is named at once by the function's result and whatever reads it next.
    this.rememberTable(doc._id, table);
    this.stmt.putDoc.run(doc._id, table, docText(doc));
    this.putIndexes(table, doc);
    this.record(table, doc._id, null, doc);
    return doc;
  }

  /** `after` keeps `before`'s id and creation time. */
  replace(table: string, before: Doc, after: Doc) {
    this.moveIndexes(table, before, after);
    this.stmt.putDoc.run(after._id, table, docText(after));
    this.record(table, after._id, before, after);
  }

  remove(table: string, doc: Doc) {
    this.dropIndexes(table, doc);
    this.stmt.delDoc.run(doc._id);
    this.record(table, doc._id, doc, null);
  }

  // --- mutation idempotency ---------------------------------------------

  appliedMutation(session: string, request: number): { result: string; ts: bigint } | null {
    const row = this.stmt.applied.get(session, request) as { result: string; ts: string } | undefined;
    return row ? { result: row.result, ts: BigInt(row.ts) } : null;
  }

  /** Records a mutation's outcome in its own transaction so that a resent copy is answered, not re-run. */
  markApplied(session: string, request: number, result: string, ts: bigint) {
    this.stmt.apply.run(session, request, result, ts.toString(), realNow());
  }

  /** A resent copy was answered from the record: the client may resend it again, so it is kept as long as a new one. */
  touchApplied(session: string, request: number) {
    this.stmt.touchApplied.run(realNow(), session, request);
  }

  forgetApplied(session: string, requests: Iterable<number>) {
    for (const request of requests) this.stmt.forgetApplied.run(session, request);
  }

  forgetAppliedBelow(session: string, request: number) {
    this.stmt.forgetAppliedBelow.run(session, request);
  }

  pruneApplied(olderThanMs: number) {
    this.stmt.pruneApplied.run(realNow() - olderThanMs);
  }

  setMeta(key: string, value: string) {
    this.stmt.setMeta.run(key, value);
  }
}

/** A document's stored text, the library's own (sorted fields), written without its copy of the document where it can be. */
function docText(doc: Doc): string {
  return resultText(doc) ?? JSON.stringify(convexToJson(doc));
}

/** The same scalar (and so the same index key part); false for anything else, which is compared encoded. */
function sameScalar(a: Value | undefined, b: Value | undefined): boolean {
  return a === b && (typeof a !== "object" || a === null);
}
