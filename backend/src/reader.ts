// Reading the store: documents by id, index ranges in key order, table and index
// names. The store's own connection reads through it, and so does each query
// worker's read-only connection, which sees one committed snapshot per read transaction.
import Database from "better-sqlite3";
import { jsonToConvex, type Value } from "convex/values";
import { idTableNumber } from "./ids.js";
import type { JSONValue } from "./runtime/types.js";

export type Doc = Record<string, Value> & { _id: string; _creationTime: number };

/** A stored document from its JSON (written by this store, so a document). */
export function docFromJson(json: string): Doc {
  return jsonToConvex(JSON.parse(json) as JSONValue) as Doc;
}
export type Row = { k: Buffer; json: string };

export const SYSTEM_TABLES: Record<string, number> = { _storage: 1, _scheduled_functions: 2 };
export const CREATION_INDEX = "by_creation_time";
const HIGHEST = Buffer.from([0xff]);
const LOWEST = Buffer.alloc(0);
/** Ids whose table is remembered. */
const ID_CACHE = 100_000;
/** Distinct limits that get a range statement of their own (callers use a handful). */
const LIMIT_STATEMENTS = 512;

const scanSql = (desc: boolean, limit: string) =>
  `SELECT i.k AS k, d.json AS json FROM idx i JOIN docs d ON d.id = i.id WHERE i.ix = ? AND i.k >= ? AND i.k < ? ORDER BY i.k ${desc ? "DESC" : "ASC"} LIMIT ${limit}`;

export class Reader {
  protected tableByNumber = new Map<number, string>();
  protected numberByTable = new Map<string, number>();
  /** table -> index name -> indexed fields (by_creation_time has none). */
  readonly indexes = new Map<string, Map<string, string[]>>();
  /** Timestamp of the latest commit seen, in nanoseconds. */
  ts: bigint;
  private tableOfIds = new Map<string, string>();
  private reads: Record<"getMeta" | "getDoc" | "scanAsc" | "scanDesc" | "count", Database.Statement>;
  /**
   * Range statements with their limit written in: SQLite prepares a statement again
   * whenever a bound LIMIT is bound, which cost more than the read itself.
   */
  private scans = new Map<number, Database.Statement>();

  constructor(readonly db: Database.Database) {
    this.reads = {
      getMeta: db.prepare("SELECT v FROM meta WHERE k = ?"),
      getDoc: db.prepare("SELECT tbl, json FROM docs WHERE id = ?"),
      scanAsc: db.prepare(scanSql(false, "?")),
      scanDesc: db.prepare(scanSql(true, "?")),
      count: db.prepare("SELECT count(*) AS n FROM idx WHERE ix = ?"),
    };
    this.loadNames();
    this.ts = BigInt(this.getMeta("ts") ?? "0");
  }

  /** (Re)reads the table numbers and index definitions. */
  protected loadNames() {
    for (const { name, num } of this.db.prepare("SELECT name, num FROM tables").all() as { name: string; num: number }[]) {
      this.tableByNumber.set(num, name);
      this.numberByTable.set(name, num);
    }
    for (const [name, num] of Object.entries(SYSTEM_TABLES)) {
      this.tableByNumber.set(num, name);
      this.numberByTable.set(name, num);
    }
    for (const { ix, tbl, fields } of this.db.prepare("SELECT ix, tbl, fields FROM index_defs").all() as { ix: string; tbl: string; fields: string }[]) {
      this.indexMap(tbl).set(ix.slice(tbl.length + 1), JSON.parse(fields) as string[]);
    }
  }

  close() {
    this.db.close();
  }

  protected indexMap(table: string) {
    let m = this.indexes.get(table);
    if (!m) this.indexes.set(table, (m = new Map<string, string[]>()));
    return m;
  }

  tableName(num: number) {
    return this.tableByNumber.get(num) ?? null;
  }

  /** The table an id belongs to, or null when it is no id of ours. */
  tableOfId(id: string): string | null {
    // An id's table never changes, and results name the same ids run after run.
    const known = this.tableOfIds.get(id);
    if (known !== undefined) return known;
    const num = idTableNumber(id);
    const table = num === null ? null : this.tableName(num);
    if (table !== null) this.rememberTable(id, table);
    return table;
  }

  /** Notes the table of an id known to be one of ours. */
  protected rememberTable(id: string, table: string) {
    if (this.tableOfIds.size >= ID_CACHE) this.tableOfIds.clear();
    this.tableOfIds.set(id, table);
  }

  getRaw(id: string): { table: string; json: string } | null {
    const row = this.reads.getDoc.get(id) as { tbl: string; json: string } | undefined;
    return row ? { table: row.tbl, json: row.json } : null;
  }

  get(id: string): Doc | null {
    const raw = this.getRaw(id);
    return raw ? docFromJson(raw.json) : null;
  }

  /** Up to `limit` index rows with lo <= key < hi, in key order or reversed. */
  scan(ix: string, lo: Buffer | null, hi: Buffer | null, desc: boolean, limit: number): Row[] {
    const st = this.scanStatement(desc, limit);
    if (st) return st.all(ix, lo ?? LOWEST, hi ?? HIGHEST) as Row[];
    return (desc ? this.reads.scanDesc : this.reads.scanAsc).all(ix, lo ?? LOWEST, hi ?? HIGHEST, limit) as Row[];
  }

  /** The range statement for this limit, or null where the limit is bound instead. */
  private scanStatement(desc: boolean, limit: number): Database.Statement | null {
    if (!Number.isSafeInteger(limit) || limit < 0) return null;
    const key = desc ? -1 - limit : limit;
    let st = this.scans.get(key);
    if (st === undefined) {
      if (this.scans.size >= LIMIT_STATEMENTS) return null;
      this.scans.set(key, (st = this.db.prepare(scanSql(desc, String(limit)))));
    }
    return st;
  }

  count(table: string): number {
    return (this.reads.count.get(`${table}.${CREATION_INDEX}`) as { n: number }).n;
  }

  getMeta(key: string): string | null {
    return (this.reads.getMeta.get(key) as { v: string } | undefined)?.v ?? null;
  }
}

/**
 * A read-only connection for queries off the writer's thread. Between `begin` and
 * `end` every read sees the same committed snapshot, whatever commits meanwhile.
 */
export class SnapshotReader extends Reader {
  private beginStmt: Database.Statement;
  private endStmt: Database.Statement;

  constructor(file: string) {
    super(new Database(file, { readonly: true, fileMustExist: true }));
    this.beginStmt = this.db.prepare("BEGIN");
    this.endStmt = this.db.prepare("COMMIT");
  }

  /** Starts a read transaction; returns the timestamp of the commit it sees. */
  begin(): bigint {
    this.beginStmt.run();
    // The first read fixes the snapshot: the commit timestamp is stored with every commit.
    this.ts = BigInt(this.getMeta("ts") ?? "0");
    return this.ts;
  }

  end() {
    if (this.db.inTransaction) this.endStmt.run();
  }

  tableName(num: number) {
    // A table made after this connection opened: its name is in the snapshot.
    if (!this.tableByNumber.has(num)) this.loadNames();
    return super.tableName(num);
  }
}
