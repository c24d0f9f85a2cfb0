// Runs our server functions: the global `Convex` syscall object the function
// wrappers call, transactions over the store, read sets for live queries, and
// deterministic queries and mutations.
import { AsyncLocalStorage } from "node:async_hooks";
import { createHash, createHmac, timingSafeEqual } from "node:crypto";
import { randomHex, randomUint32 } from "./random.js";
import { promises as fsp, mkdirSync, renameSync } from "node:fs";
import path from "node:path";
import { convexToJson, jsonToConvex, type Value } from "convex/values";
import { Store, type Doc, type Write, CREATION_INDEX } from "./storage.js";
import { encodeKey, prefixEnd, fieldValue, compareValues } from "./keys.js";
import { check, type ValidatorJson } from "./validate.js";
import { realNow, realRandom } from "./clock.js";
import type { Functions, ConvexFunction } from "./functions.js";
import { Mutex } from "./mutex.js";
import { ResendLog } from "./resends.js";
import { evalExpr, truthy } from "./filterExpr.js";

export type Identity = Record<string, Value> & { tokenIdentifier: string; subject: string; issuer: string };
export type JSONValue = null | boolean | number | string | JSONValue[] | { [key: string]: JSONValue };
export type Outcome = { ok: true; value: JSONValue } | { ok: false; message: string; data?: JSONValue };
export type Range = { table: string; index: string; lo: Buffer; hi: Buffer };
export type ReadSet = { docs: Set<string>; ranges: Range[] };
type UdfKind = "query" | "mutation" | "action" | "http";
type MutationOptions = {
  allowInternal?: boolean;
  dedup?: { session: string; request: number };
  beforeCommit?: () => void;
  /** Called with the outcome once it is final (after the durable commit), before the group's `afterGroup`. */
  reply?: (outcome: Outcome & { ts: bigint }) => void;
};
type PendingMutation = {
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  opts: MutationOptions;
  resolve: (outcome: Outcome & { ts: bigint }) => void;
};

const LOWEST = Buffer.alloc(0);
const HIGHEST = Buffer.from([0xff]);
const END_CURSOR = "_end";
const MAX_ARGS_BYTES = 8 * 1024 * 1024;

type Stream = {
  index: string;
  lo: Buffer;
  hi: Buffer;
  desc: boolean;
  filters: any[];
  limit: number | null;
  returned: number;
  buffer: { k: Buffer; json: string }[];
  pos: Buffer | null;
  sourceDone: boolean;
  done: boolean;
  range: Range | null;
};

type Exec = {
  kind: UdfKind;
  udfPath: string;
  identity: Identity | null;
  requestId: string;
  now: number;
  random: () => number;
  reads: ReadSet | null;
  streams: Map<number, Stream>;
  journal: { end?: string } | null;
  newJournal: { end?: string } | null;
  scheduledSomething: boolean;
  logLines: string[];
};

/** An error whose text is shown to the caller as it is (no "Uncaught" prefix). */
export class SystemError extends Error {}

function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function parseFieldsJson(value: Record<string, JSONValue>): Record<string, Value | undefined> {
  const out: Record<string, Value | undefined> = {};
  for (const [k, v] of Object.entries(value)) {
    if (v !== null && typeof v === "object" && !Array.isArray(v) && "$undefined" in v) out[k] = undefined;
    else out[k] = jsonToConvex(v as any);
  }
  return out;
}

function encodeCursor(key: Buffer): string {
  return key.toString("base64url");
}

function decodeCursor(cursor: string): Buffer | "end" {
  if (cursor === END_CURSOR) return "end";
  if (typeof cursor !== "string" || !/^[A-Za-z0-9_-]*$/.test(cursor)) throw new SystemError(`Invalid cursor: ${cursor}`);
  return Buffer.from(cursor, "base64url");
}

function after(key: Buffer) {
  return Buffer.concat([key, Buffer.from([0])]);
}

function maxBuf(a: Buffer, b: Buffer) {
  return Buffer.compare(a, b) >= 0 ? a : b;
}
function minBuf(a: Buffer, b: Buffer) {
  return Buffer.compare(a, b) <= 0 ? a : b;
}

export type RuntimeOptions = {
  store: Store;
  functions: Functions;
  filesDir: string;
  apiUrl: string;
  secret: Buffer;
  /** Called inside the lock after every commit that wrote something. */
  onCommit: (ts: bigint, writes: Write[]) => void;
  /** Runs inside the lock after a group of mutations has committed and every caller has its outcome. */
  afterGroup?: () => Promise<void>;
  log: (line: string) => void;
};

export class Runtime {
  readonly store: Store;
  functions: Functions;
  readonly lock = new Mutex();
  /** Which applied mutations a client may still resend; the rest is forgotten. */
  readonly resends: ResendLog;
  private als = new AsyncLocalStorage<Exec>();
  private filesDir: string;
  apiUrl: string;
  private secret: Buffer;
  private onCommit: RuntimeOptions["onCommit"];
  private afterGroup: RuntimeOptions["afterGroup"];
  private log: RuntimeOptions["log"];
  private streamIds = 0;

  constructor(opts: RuntimeOptions) {
    this.store = opts.store;
    this.functions = opts.functions;
    this.filesDir = opts.filesDir;
    this.apiUrl = opts.apiUrl;
    this.secret = opts.secret;
    this.onCommit = opts.onCommit;
    this.afterGroup = opts.afterGroup;
    this.log = opts.log;
    this.resends = new ResendLog(this.store, { write: (fn) => this.systemWrite(fn), log: this.log });
    mkdirSync(this.filesDir, { recursive: true });
    this.installGlobals();
  }

  // --- sandbox ---------------------------------------------------------------

  private installGlobals() {
    const als = this.als;
    const deterministic = () => {
      const e = als.getStore();
      return e && (e.kind === "query" || e.kind === "mutation") ? e : null;
    };
    const RealDate = Date;
    const now = () => deterministic()?.now ?? realNow();
    (globalThis as any).Date = new Proxy(RealDate, {
      get(target, prop, receiver) {
        return prop === "now" ? now : Reflect.get(target, prop, receiver);
      },
      construct(target, args, newTarget) {
        const e = deterministic();
        return Reflect.construct(target, args.length === 0 && e ? [e.now] : args, newTarget);
      },
      apply(target, _this, args) {
        const e = deterministic();
        return e ? new RealDate(e.now).toString() : (target as any)(...args);
      },
    });
    Math.random = () => deterministic()?.random() ?? realRandom();
    const forbid = (name: string, real: any) =>
      function (this: any, ...args: any[]) {
        if (deterministic()) {
          throw new Error(`Can't use ${name}() in queries and mutations. Please consider using an action.`);
        }
        return real.apply(this, args);
      };
    globalThis.fetch = forbid("fetch", globalThis.fetch) as any;
    for (const name of ["setTimeout", "setInterval"] as const) {
      (globalThis as any)[name] = forbid(name, (globalThis as any)[name]);
    }
    const self = this;
    (globalThis as any).Convex = {
      syscall(op: string, json: string) {
        return self.syscall(self.current(op), op, JSON.parse(json));
      },
      asyncSyscall(op: string, json: string) {
        const exec = self.current(op);
        return self.asyncSyscall(exec, op, JSON.parse(json));
      },
      jsSyscall(op: string, args: any) {
        return self.jsSyscall(self.current(op), op, args);
      },
    };
  }

  private current(op: string): Exec {
    const e = this.als.getStore();
    if (!e) throw new Error(`${op} called outside of a server function`);
    return e;
  }

  private newExec(kind: UdfKind, udfPath: string, identity: Identity | null, journal: string | null = null): Exec {
    const seed = randomUint32();
    let parsedJournal: Exec["journal"] = null;
    if (journal) {
      try {
        parsedJournal = JSON.parse(journal);
      } catch {
        parsedJournal = null;
      }
    }
    return {
      kind,
      udfPath,
      identity,
      requestId: randomHex(8),
      now: realNow(),
      random: seededRandom(seed),
      reads: kind === "query" ? { docs: new Set(), ranges: [] } : null,
      streams: new Map(),
      journal: parsedJournal,
      newJournal: null,
      scheduledSomething: false,
      logLines: [],
    };
  }

  // --- calling functions ---------------------------------------------------

  private resolve(udfPath: string, kind: UdfKind, allowInternal: boolean): { fn: ConvexFunction; path: string } {
    const found = this.functions.lookup(udfPath);
    const visible = found && (allowInternal || found.fn.isPublic);
    if (!found || !visible) {
      throw new SystemError(`Could not find public function for '${udfPath}'. Did you forget to run \`npx convex dev\` or \`npx convex deploy\`?`);
    }
    const fn = found.fn;
    const actual = fn.isQuery ? "query" : fn.isMutation ? "mutation" : fn.isAction ? "action" : "http";
    if (actual !== kind) {
      const label = (k: string) => k[0].toUpperCase() + k.slice(1);
      throw new SystemError(`Trying to execute ${found.path} as ${label(kind)}, but it is defined as ${label(actual)}.`);
    }
    return found;
  }

  private checkArgs(fn: ConvexFunction, path: string, args: JSONValue): Value {
    if (JSON.stringify(args).length > MAX_ARGS_BYTES) {
      throw new SystemError(`Arguments for ${path} are too large (the limit is ${MAX_ARGS_BYTES / 1024 / 1024} MiB).`);
    }
    let value: Value;
    try {
      value = jsonToConvex(args as any);
    } catch (e: any) {
      throw new SystemError(`ArgumentValidationError: ${e.message}`);
    }
    const validator = this.functions.validators(fn).args as ValidatorJson;
    const err = check(validator, value, "", (id) => this.store.tableOfId(id));
    if (err) throw new SystemError(`ArgumentValidationError: ${err}`);
    return value;
  }

  private checkReturns(fn: ConvexFunction, path: string, resultJson: string) {
    const returns = this.functions.validators(fn).returns as ValidatorJson | null;
    if (!returns) return;
    const err = check(returns, jsonToConvex(JSON.parse(resultJson)), "", (id) => this.store.tableOfId(id));
    if (err) throw new SystemError(`ReturnsValidationError: ${err}`);
  }

  /** The failure as the client shows it: a first line ending in "...Error: <sentence>". */
  failure(e: any, exec: Exec | null, path: string): Outcome {
    const rid = exec?.requestId ?? randomHex(8);
    if (e instanceof SystemError) {
      this.log(`[${path}] failed: ${e.message.split("\n")[0]}`);
      return { ok: false, message: `[Request ID: ${rid}] Server Error: ${e.message}` };
    }
    const name = e instanceof Error || (e && typeof e === "object" && "message" in e) ? (e.name ?? "Error") : "Error";
    const text = e instanceof Error || (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
    let data: JSONValue | undefined;
    if (e && typeof e === "object" && (Symbol.for("ConvexError") in e || e.ConvexErrorSymbol)) {
      try {
        data = typeof e.data === "string" ? JSON.parse(e.data) : (convexToJson(e.data ?? null) as JSONValue);
      } catch {
        data = null;
      }
    }
    // Only the function's own frames: ours below `invokeFunction` mean nothing to the caller.
    const frames = typeof e?.stack === "string" ? e.stack.split("\n").slice(1).filter((l: string) => /^\s+at /.test(l)) : [];
    const cut = frames.findIndex((l: string) => l.includes("invokeFunction"));
    const stack = (cut >= 0 ? frames.slice(0, cut) : frames).map((l: string) => l.replace(/\(?file:\/\/[^)]*\/bundle\/[^:]+:\d+:\d+\)?/, "").trimEnd());
    this.log(`[${path}] failed: Uncaught ${name}: ${text.split("\n")[0]}`);
    const message = `[Request ID: ${rid}] Server Error\u0020Uncaught ${name}: ${text}${stack.length ? "\n" + stack.slice(0, 8).join("\n") : ""}`;
    return data === undefined ? { ok: false, message } : { ok: false, message, data };
  }

  /** Runs a query against the current snapshot; the caller holds the lock. */
  async execQuery(
    udfPath: string,
    args: JSONValue,
    identity: Identity | null,
    opts: { journal?: string | null; allowInternal?: boolean } = {},
  ): Promise<{ outcome: Outcome; reads: ReadSet; journal: string | null }> {
    const exec = this.newExec("query", udfPath, identity, opts.journal ?? null);
    try {
      const { fn, path } = this.resolve(udfPath, "query", !!opts.allowInternal);
      exec.udfPath = path;
      this.checkArgs(fn, path, args);
      const result = await this.als.run(exec, () => fn.invokeQuery!(JSON.stringify([args])));
      this.checkReturns(fn, path, result);
      return { outcome: { ok: true, value: JSON.parse(result) }, reads: exec.reads!, journal: exec.newJournal ? JSON.stringify(exec.newJournal) : null };
    } catch (e) {
      return { outcome: this.failure(e, exec, exec.udfPath), reads: exec.reads!, journal: null };
    } finally {
      exec.streams.clear();
    }
  }

  async runQuery(udfPath: string, args: JSONValue, identity: Identity | null, allowInternal = false): Promise<Outcome> {
    return this.lock.run(async () => (await this.execQuery(udfPath, args, identity, { allowInternal })).outcome);
  }

  /**
   * Runs a mutation. Mutations that arrive together run one after another inside a
   * single SQLite transaction (each in its own savepoint) and share one durable
   * commit, so the fsync cost is paid once per group; no caller hears of success
   * before that commit. `dedup` makes a resent copy answer with the first outcome.
   */
  runMutation(
    udfPath: string,
    args: JSONValue,
    identity: Identity | null,
    opts: MutationOptions = {},
  ): Promise<Outcome & { ts: bigint }> {
    return new Promise((resolve) => {
      this.pendingMutations.push({ udfPath, args, identity, opts, resolve });
      this.scheduleGroup();
    });
  }

  private pendingMutations: PendingMutation[] = [];
  private groupScheduled = false;

  private scheduleGroup() {
    if (this.groupScheduled) return;
    this.groupScheduled = true;
    // One turn of the event loop first, so that mutations already on the wire join the group.
    setImmediate(() => {
      this.groupScheduled = false;
      void this.lock.run(() => this.runGroup());
    });
  }

  private async runGroup() {
    const settle = (m: PendingMutation, outcome: Outcome & { ts: bigint }) => {
      try {
        m.opts.reply?.(outcome);
      } catch (e: any) {
        // One caller's failure to take its answer must not keep the others from theirs.
        this.log(`reply failed: ${e?.stack ?? e}`);
      }
      m.resolve(outcome);
    };
    const batch = this.pendingMutations.splice(0, 256);
    if (batch.length === 0) return;
    const results: (Outcome & { applied?: string; ts?: bigint })[] = [];
    /** Deduplicated requests of this group by key: a copy that arrives while the first is still in the group is answered with its outcome. */
    const inGroup = new Map<string, number>();
    this.store.begin();
    for (const [i, m] of batch.entries()) {
      if (m.opts.dedup) {
        const { session, request } = m.opts.dedup;
        const key = JSON.stringify([session, request]);
        const earlier = inGroup.get(key);
        if (earlier !== undefined) {
          const { applied: _applied, ...first } = results[earlier];
          results.push(first);
          continue;
        }
        inGroup.set(key, i);
        const seen = this.store.appliedMutation(session, request);
        if (seen) {
          this.store.touchApplied(session, request);
          results.push({ ok: true, value: JSON.parse(seen.result), ts: seen.ts });
          continue;
        }
      }
      const exec = this.newExec("mutation", m.udfPath, m.identity);
      const saved = this.store.savepoint();
      try {
        const { fn, path } = this.resolve(m.udfPath, "mutation", !!m.opts.allowInternal);
        exec.udfPath = path;
        this.checkArgs(fn, path, m.args);
        const result = await this.als.run(exec, () => fn.invokeMutation!(JSON.stringify([m.args])));
        this.checkReturns(fn, path, result);
        m.opts.beforeCommit?.();
        this.store.releaseSavepoint(saved);
        results.push({ ok: true, value: JSON.parse(result), applied: result });
      } catch (e) {
        this.store.rollbackSavepoint(saved);
        results.push(this.failure(e, exec, exec.udfPath));
      } finally {
        exec.streams.clear();
      }
    }
    let ts: bigint;
    try {
      const committed = this.store.commit((ts) => {
        batch.forEach((m, i) => {
          const r = results[i];
          if (m.opts.dedup && r.ok && r.applied !== undefined) this.store.markApplied(m.opts.dedup.session, m.opts.dedup.request, r.applied, ts);
        });
        this.resends.drain();
      });
      ts = committed.ts;
      if (committed.writes.length) this.onCommit(ts, committed.writes);
    } catch (e: any) {
      this.store.rollback();
      this.log(`commit failed: ${e?.stack ?? e}`);
      for (const m of batch) settle(m, { ok: false, message: `[Request ID: ${randomHex(8)}] Server Error: The change could not be stored.`, ts: this.store.ts });
      // Mutations that arrived meanwhile still get their turn.
      if (this.pendingMutations.length) this.scheduleGroup();
      return;
    }
    batch.forEach((m, i) => {
      const r = results[i] as any;
      const { applied: _applied, ...outcome } = r;
      settle(m, { ...outcome, ts: r.ts ?? ts });
    });
    if (this.pendingMutations.length) this.scheduleGroup();
    // Still inside the lock: live queries see exactly this commit, and their updates
    // leave in the same turn as the replies instead of one event-loop turn later.
    await this.afterGroup?.().catch((e) => this.log(`update failed: ${e?.stack ?? e}`));
  }

  async runAction(udfPath: string, args: JSONValue, identity: Identity | null, allowInternal = false): Promise<Outcome> {
    const exec = this.newExec("action", udfPath, identity);
    try {
      const { fn, path } = this.resolve(udfPath, "action", allowInternal);
      exec.udfPath = path;
      this.checkArgs(fn, path, args);
      const result = await this.als.run(exec, () => fn.invokeAction!(exec.requestId, JSON.stringify([args])));
      this.checkReturns(fn, path, result);
      return { ok: true, value: JSON.parse(result) };
    } catch (e) {
      return this.failure(e, exec, exec.udfPath);
    }
  }

  async runHttp(request: Request, routePath: string, identity: Identity | null): Promise<Response> {
    const router = this.functions.router;
    const match = router?.lookup(routePath, request.method);
    if (!router || !match) return new Response(`No HttpAction routed for ${routePath}`, { status: 404 });
    const exec = this.newExec("http", `${request.method} ${routePath}`, identity);
    try {
      return await this.als.run(exec, () => match[0].invokeHttpAction(request));
    } catch (e) {
      const out = this.failure(e, exec, exec.udfPath) as { message: string };
      return new Response(out.message, { status: 500 });
    }
  }

  /** Runs `fn` as a small system transaction (uploads, scheduler bookkeeping); the caller holds no lock. */
  async systemWrite<T>(fn: () => T): Promise<T> {
    return this.lock.run(async () => this.systemWriteLocked(fn));
  }

  systemWriteLocked<T>(fn: () => T): T {
    this.store.begin();
    try {
      const result = fn();
      const { ts, writes } = this.store.commit();
      if (writes.length) this.onCommit(ts, writes);
      return result;
    } catch (e) {
      this.store.rollback();
      throw e;
    }
  }

  // --- syscalls ------------------------------------------------------------

  private syscall(exec: Exec, op: string, args: any): string {
    switch (op) {
      case "1.0/queryStream": {
        const id = ++this.streamIds;
        exec.streams.set(id, this.openStream(exec, args.query));
        return JSON.stringify({ queryId: id });
      }
      case "1.0/queryCleanup":
        exec.streams.delete(args.queryId);
        return JSON.stringify({});
      case "1.0/db/normalizeId": {
        const table = this.store.tableOfId(args.idString);
        return JSON.stringify({ id: table !== null && table === args.table ? args.idString : null });
      }
      case "1.0/getSnapshotTs":
        return JSON.stringify(convexToJson(this.store.ts));
      default:
        throw new Error(`Unknown operation ${op}`);
    }
  }

  private async asyncSyscall(exec: Exec, op: string, args: any): Promise<string> {
    const inTransaction = exec.kind === "query" || exec.kind === "mutation";
    const needTransaction = () => {
      if (!inTransaction) throw new Error(`${op} is only available in queries and mutations.`);
    };
    const needMutation = () => {
      if (exec.kind !== "mutation") throw new Error(`${op} is only available in mutations.`);
    };
    switch (op) {
      case "1.0/get": {
        needTransaction();
        return this.getDoc(exec, args.id, args.table, !!args.isSystem);
      }
      case "1.0/queryStreamNext": {
        needTransaction();
        const stream = exec.streams.get(args.queryId);
        if (!stream) throw new Error("This query is closed.");
        const json = this.nextRow(exec, stream);
        return json === null ? `{"value":null,"done":true}` : `{"value":${json},"done":false}`;
      }
      case "1.0/queryPage":
        needTransaction();
        return this.queryPage(exec, args);
      case "1.0/count": {
        needTransaction();
        exec.reads?.ranges.push({ table: args.table, index: CREATION_INDEX, lo: LOWEST, hi: HIGHEST });
        return JSON.stringify(this.store.count(args.table));
      }
      case "1.0/insert": {
        needMutation();
        const table = String(args.table);
        if (table.startsWith("_")) throw new Error("System tables (prefixed with `_`) are read-only.");
        const fields = parseFieldsJson(args.value) as Record<string, Value>;
        for (const k of Object.keys(fields)) if (k.startsWith("_")) throw new Error(`Field names starting with "_" are reserved: ${k}`);
        this.checkDocument(table, fields);
        const doc = this.store.insert(table, fields);
        return JSON.stringify({ _id: doc._id });
      }
      case "1.0/shallowMerge":
      case "1.0/replace": {
        needMutation();
        const { table, doc } = this.existing(args.id, args.table, op === "1.0/shallowMerge" ? "Update" : "Replace");
        const fields = parseFieldsJson(args.value ?? {});
        for (const k of ["_id", "_creationTime"]) {
          if (fields[k] !== undefined && compareValues(fields[k], doc[k]) !== 0) {
            throw new Error(`Provided ${k} field does not match the document's ${k}.`);
          }
          delete fields[k];
        }
        let next: Record<string, Value | undefined>;
        if (op === "1.0/shallowMerge") next = { ...doc, ...fields };
        else next = { ...fields, _id: doc._id, _creationTime: doc._creationTime };
        for (const k of Object.keys(next)) if (next[k] === undefined) delete next[k];
        const { _id, _creationTime, ...userFields } = next as Doc;
        this.checkDocument(table, userFields);
        this.store.replace(table, doc, next as Doc);
        return JSON.stringify({});
      }
      case "1.0/remove": {
        needMutation();
        const { table, doc } = this.existing(args.id, args.table, "Delete");
        this.store.remove(table, doc);
        return JSON.stringify({});
      }
      case "1.0/getUserIdentity":
        return JSON.stringify(exec.identity ? convexToJson(exec.identity) : null);
      case "1.0/storageGenerateUploadUrl":
        if (exec.kind === "query") throw new Error("generateUploadUrl is not available in queries.");
        return JSON.stringify(`${this.apiUrl}/api/storage/upload?token=${this.uploadToken()}`);
      case "1.0/storageGetUrl": {
        const meta = this.storageMeta(exec, args.storageId);
        return JSON.stringify(meta ? `${this.apiUrl}/api/storage/${meta._id}` : null);
      }
      case "1.0/storageGetMetadata": {
        const meta = this.storageMeta(exec, args.storageId);
        return JSON.stringify(
          meta ? { storageId: meta._id, sha256: meta.sha256, size: meta.size, contentType: meta.contentType ?? null } : null,
        );
      }
      case "1.0/storageDelete": {
        if (exec.kind === "query") throw new Error("storage.delete is not available in queries.");
        const remove = () => {
          const found = this.existing(args.storageId, "_storage", "Delete");
          this.store.remove("_storage", found.doc);
        };
        if (exec.kind === "mutation") remove();
        else await this.systemWrite(remove);
        // The bytes go once nothing refers to them; a crash in between leaves only an unreachable file.
        await fsp.rm(this.filePath(args.storageId), { force: true });
        return JSON.stringify({});
      }
      case "1.0/schedule":
      case "1.0/actions/schedule": {
        if (exec.kind === "query") throw new Error("The scheduler is not available in queries.");
        const name = this.functionName(args);
        const found = this.functions.lookup(name);
        if (!found || !(found.fn.isMutation || found.fn.isAction)) throw new Error(`Could not find function for '${name}' to schedule.`);
        const insert = () =>
          this.store.insert("_scheduled_functions", {
            name: found.path,
            args: [args.args],
            scheduledTime: Math.max(0, Number(args.ts) * 1000),
            state: { kind: "pending" },
          } as any)._id;
        const id = exec.kind === "mutation" ? insert() : await this.systemWrite(insert);
        return JSON.stringify(id);
      }
      case "1.0/cancel_job":
      case "1.0/actions/cancel_job": {
        if (exec.kind === "query") throw new Error("The scheduler is not available in queries.");
        const cancel = () => {
          const job = this.store.get(args.id);
          if (job && (job.state as any)?.kind === "pending") {
            this.store.replace("_scheduled_functions", job, { ...job, state: { kind: "canceled" } } as Doc);
          }
        };
        if (exec.kind === "mutation") cancel();
        else await this.systemWrite(cancel);
        return JSON.stringify({});
      }
      case "1.0/runUdf":
        return this.runNested(exec, args);
      case "1.0/actions/query":
      case "1.0/actions/mutation":
      case "1.0/actions/action": {
        if (inTransaction) throw new Error(`${op} is only available in actions.`);
        const name = this.functionName(args);
        const kind = op.slice("1.0/actions/".length);
        const outcome =
          kind === "query"
            ? await this.runQuery(name, args.args, exec.identity, true)
            : kind === "mutation"
              ? await this.runMutation(name, args.args, exec.identity, { allowInternal: true })
              : await this.runAction(name, args.args, exec.identity, true);
        if (!outcome.ok) throw this.rethrowable(outcome);
        return JSON.stringify(outcome.value);
      }
      case "1.0/getFunctionMetadata":
        return JSON.stringify({ name: exec.udfPath, componentPath: "" });
      case "1.0/getRequestMetadata":
        return JSON.stringify({ ip: null, userAgent: null, requestId: exec.requestId, scheduledFunctionId: null, authToken: null });
      case "1.0/getDeploymentMetadata":
        return JSON.stringify({ name: "local", region: null, class: "local" });
      case "1.0/getTransactionMetrics":
        return JSON.stringify({});
      case "1.0/auditLog":
        return JSON.stringify(null);
      default:
        throw new Error(`Operation ${op} is not supported by this backend.`);
    }
  }

  private async jsSyscall(exec: Exec, op: string, args: any): Promise<any> {
    switch (op) {
      case "storage/storeBlob": {
        const blob = args.blob as Blob;
        const bytes = Buffer.from(await blob.arrayBuffer());
        return this.storeFile(bytes, blob.type || null);
      }
      case "storage/getBlob": {
        const meta = this.storageMeta(exec, args.storageId);
        if (!meta) return null;
        const bytes = await fsp.readFile(this.filePath(meta._id));
        return new Blob([bytes], meta.contentType ? { type: String(meta.contentType) } : {});
      }
      case "requestFromConvexJson":
      case "convexJsonFromResponse":
      default:
        throw new Error(`Operation ${op} is not supported by this backend.`);
    }
  }

  /** A nested call's failure, carried to the caller like an error thrown there. */
  private rethrowable(outcome: { message: string; data?: JSONValue }) {
    const firstLine = outcome.message.split("\n")[0];
    const err: any = new Error(firstLine.replace(/^\[Request ID: [^\]]*\] Server Error\s*/, ""));
    if (outcome.data !== undefined) err.data = outcome.data;
    return err;
  }

  private functionName(args: any): string {
    if (typeof args.name === "string") return args.name;
    throw new Error("Only calls by function name are supported by this backend.");
  }

  private async runNested(exec: Exec, args: any): Promise<string> {
    const { udfType } = args;
    if (exec.kind !== "query" && exec.kind !== "mutation") throw new Error("runUdf is only available in queries and mutations.");
    if (udfType === "mutation" && exec.kind !== "mutation") throw new Error("ctx.runMutation is not available in queries.");
    const kind = udfType === "mutation" ? "mutation" : "query";
    const { fn, path } = this.resolve(this.functionName(args), kind, true);
    this.checkArgs(fn, path, args.args);
    const child: Exec = { ...exec, kind, udfPath: path, streams: new Map(), reads: exec.reads };
    const saved = kind === "mutation" ? this.store.savepoint() : null;
    try {
      const result = await this.als.run(child, () =>
        kind === "mutation" ? fn.invokeMutation!(JSON.stringify([args.args])) : fn.invokeQuery!(JSON.stringify([args.args])),
      );
      this.checkReturns(fn, path, result);
      if (saved !== null) this.store.releaseSavepoint(saved);
      return result;
    } catch (e) {
      if (saved !== null) this.store.rollbackSavepoint(saved);
      throw e;
    }
  }

  // --- documents -----------------------------------------------------------

  private getDoc(exec: Exec, id: string, table: string | undefined, isSystem: boolean): string {
    const idTable = typeof id === "string" ? this.store.tableOfId(id) : null;
    if (idTable === null || (table !== undefined && table !== null && idTable !== table)) {
      if (table !== undefined && table !== null) throw new Error(`Invalid argument \`id\` for \`db.get\`: "${id}" is not an ID of the table "${table}".`);
      throw new Error(`Invalid argument \`id\` for \`db.get\`: "${id}" is not a valid ID.`);
    }
    if (idTable.startsWith("_") !== isSystem) {
      throw new Error(`${isSystem ? "User" : "System"} tables can only be accessed from db.${isSystem ? "" : "system."}get().`);
    }
    exec.reads?.docs.add(id);
    return this.store.getRaw(id)?.json ?? "null";
  }

  private existing(id: string, table: string | undefined, verb: string): { table: string; doc: Doc } {
    const idTable = typeof id === "string" ? this.store.tableOfId(id) : null;
    const doc = idTable !== null && (!table || table === idTable) ? this.store.get(id) : null;
    if (!doc || idTable === null) throw new Error(`${verb} on nonexistent document ID ${id}`);
    return { table: idTable, doc };
  }

  private checkDocument(table: string, fields: Record<string, Value>) {
    const schema = this.functions.schema;
    if (!schema || !schema.schemaValidation) return;
    const def = this.functions.tableSchema(table);
    if (!def) {
      throw new Error(`Failed to insert or update a document in table "${table}" because it does not match the schema: the table is not in the schema.`);
    }
    const err = check(def.documentType as ValidatorJson, fields, "", (id) => this.store.tableOfId(id));
    if (err) throw new Error(`Failed to insert or update a document in table "${table}" because it does not match the schema: ${err}`);
  }

  // --- queries ---------------------------------------------------------------

  private planRange(source: any): { index: string; lo: Buffer; hi: Buffer; desc: boolean } {
    const desc = source.order === "desc";
    if (source.type === "FullTableScan") {
      return { index: `${source.tableName}.${CREATION_INDEX}`, lo: LOWEST, hi: HIGHEST, desc };
    }
    if (source.type !== "IndexRange") throw new Error(`${source.type} queries are not supported by this backend.`);
    const full: string = source.indexName;
    const dot = full.lastIndexOf(".");
    const table = full.slice(0, dot);
    const name = full.slice(dot + 1);
    const declared = this.store.indexes.get(table)?.get(name);
    if (declared === undefined) {
      if (name === CREATION_INDEX) return { index: `${table}.${CREATION_INDEX}`, lo: LOWEST, hi: HIGHEST, desc };
      throw new Error(`Index ${full} not found.`);
    }
    const fields = [...declared, "_creationTime", "_id"];
    const eqs: Value[] = [];
    let lower: { value: Value; inclusive: boolean } | null = null;
    let upper: { value: Value; inclusive: boolean } | null = null;
    let boundField: string | null = null;
    for (const r of source.range as { type: string; fieldPath: string; value: any }[]) {
      const value = r.value !== null && typeof r.value === "object" && "$undefined" in r.value ? undefined : jsonToConvex(r.value);
      if (r.type === "Eq") {
        if (lower || upper || r.fieldPath !== fields[eqs.length]) {
          throw new Error(`Incorrect field used in \`withIndex\`, expected "${fields[eqs.length]}", got "${r.fieldPath}"`);
        }
        eqs.push(value as Value);
        continue;
      }
      const field: string = boundField ?? fields[eqs.length];
      if (r.fieldPath !== field) {
        throw new Error(`Incorrect field used in \`withIndex\`, expected "${field}", got "${r.fieldPath}"`);
      }
      boundField = field;
      const bound = { value: value as Value, inclusive: r.type === "Gte" || r.type === "Lte" };
      if (r.type === "Gt" || r.type === "Gte") {
        if (lower) throw new Error("Incorrect operator used in `withIndex`: a lower bound is already set.");
        lower = bound;
      } else {
        if (upper) throw new Error("Incorrect operator used in `withIndex`: an upper bound is already set.");
        upper = bound;
      }
    }
    const prefix = encodeKey(eqs);
    let lo = prefix;
    let hi = eqs.length ? prefixEnd(prefix) : HIGHEST;
    if (lower) {
      const b = Buffer.concat([prefix, encodeKey([lower.value])]);
      lo = lower.inclusive ? b : prefixEnd(b);
    }
    if (upper) {
      const b = Buffer.concat([prefix, encodeKey([upper.value])]);
      hi = upper.inclusive ? prefixEnd(b) : b;
    }
    return { index: `${table}.${name}`, lo, hi, desc };
  }

  private openStream(exec: Exec, query: any, bounds?: { lo?: Buffer; hi?: Buffer }): Stream {
    const plan = this.planRange(query.source);
    const lo = bounds?.lo ? maxBuf(plan.lo, bounds.lo) : plan.lo;
    const hi = bounds?.hi ? minBuf(plan.hi, bounds.hi) : plan.hi;
    const filters: any[] = [];
    let limit: number | null = null;
    for (const op of query.operators ?? []) {
      if ("filter" in op) filters.push(op.filter);
      else if ("limit" in op) limit = limit === null ? op.limit : Math.min(limit, op.limit);
    }
    const table = plan.index.slice(0, plan.index.lastIndexOf("."));
    const range: Range | null = exec.reads
      ? { table, index: plan.index.slice(table.length + 1), lo: plan.desc ? hi : lo, hi: plan.desc ? hi : lo }
      : null;
    if (range) exec.reads!.ranges.push(range);
    return { index: plan.index, lo, hi, desc: plan.desc, filters, limit, returned: 0, buffer: [], pos: null, sourceDone: false, done: Buffer.compare(lo, hi) >= 0, range };
  }

  /** The next row's raw JSON that passes the filters, or null at the end. */
  private nextRow(exec: Exec, s: Stream): string | null {
    while (!s.done) {
      if (s.limit !== null && s.returned >= s.limit) {
        s.done = true;
        break;
      }
      if (s.buffer.length === 0) {
        if (s.sourceDone) {
          s.done = true;
          if (s.range) {
            if (s.desc) s.range.lo = s.lo;
            else s.range.hi = s.hi;
          }
          break;
        }
        const batch = s.limit !== null && s.filters.length === 0 ? Math.min(256, s.limit - s.returned + 1) : 128;
        const rows = s.desc
          ? this.store.scan(s.index, s.lo, s.pos ?? s.hi, true, batch)
          : this.store.scan(s.index, s.pos ? after(s.pos) : s.lo, s.hi, false, batch);
        if (rows.length < batch) s.sourceDone = true;
        s.buffer = rows;
        continue;
      }
      const row = s.buffer.shift()!;
      s.pos = row.k;
      if (s.range) {
        if (s.desc) s.range.lo = row.k;
        else s.range.hi = after(row.k);
      }
      if (s.filters.length) {
        const doc = jsonToConvex(JSON.parse(row.json)) as Doc;
        if (!s.filters.every((f) => truthy(evalExpr(f, doc)))) continue;
      }
      s.returned++;
      return row.json;
    }
    return null;
  }

  private queryPage(exec: Exec, args: any): string {
    const { query, pageSize } = args;
    let endCursor: string | null = args.endCursor ?? null;
    if (endCursor === null && exec.journal?.end) endCursor = exec.journal.end;
    const plan = this.planRange(query.source);
    const bounds: { lo?: Buffer; hi?: Buffer } = {};
    if (args.cursor !== null && args.cursor !== undefined) {
      const c = decodeCursor(args.cursor);
      if (c === "end") return JSON.stringify({ page: [], isDone: true, continueCursor: END_CURSOR, splitCursor: null, pageStatus: null });
      if (plan.desc) bounds.hi = c;
      else bounds.lo = after(c);
    }
    if (endCursor !== null) {
      const c = decodeCursor(endCursor);
      if (c !== "end") {
        if (plan.desc) bounds.lo = c;
        else bounds.hi = after(c);
      }
    }
    const stream = this.openStream(exec, { source: query.source, operators: query.operators.filter((o: any) => !("limit" in o)) }, bounds);
    const page: string[] = [];
    if (endCursor !== null) {
      for (let row = this.nextRow(exec, stream); row !== null; row = this.nextRow(exec, stream)) page.push(row);
      return `{"page":[${page.join(",")}],"isDone":${endCursor === END_CURSOR},"continueCursor":${JSON.stringify(endCursor)},"splitCursor":null,"pageStatus":null}`;
    }
    const maxRows = typeof args.maximumRowsRead === "number" ? args.maximumRowsRead : Infinity;
    let scanned = 0;
    let isDone = false;
    while (page.length < pageSize && scanned < maxRows) {
      const row = this.nextRow(exec, stream);
      if (row === null) {
        isDone = true;
        break;
      }
      scanned++;
      page.push(row);
    }
    if (!isDone && page.length >= pageSize && stream.buffer.length === 0) {
      // Peek: a page that ends exactly at the end of the range is the last one.
      const peekFrom = stream.pos!;
      const more = plan.desc
        ? this.store.scan(stream.index, stream.lo, peekFrom, true, 1)
        : this.store.scan(stream.index, after(peekFrom), stream.hi, false, 1);
      if (more.length === 0) {
        isDone = true;
        if (stream.range) {
          if (stream.desc) stream.range.lo = stream.lo;
          else stream.range.hi = stream.hi;
        }
      }
    }
    const continueCursor = isDone ? END_CURSOR : encodeCursor(stream.pos!);
    if (args.endCursor == null && exec.newJournal === null) exec.newJournal = { end: continueCursor };
    return `{"page":[${page.join(",")}],"isDone":${isDone},"continueCursor":${JSON.stringify(continueCursor)},"splitCursor":null,"pageStatus":null}`;
  }

  // --- file storage ----------------------------------------------------------

  filePath(storageId: string) {
    return path.join(this.filesDir, storageId.replace(/[^0-9a-z]/g, ""));
  }

  private storageMeta(exec: Exec, storageId: string): Doc | null {
    if (typeof storageId !== "string" || this.store.tableOfId(storageId) !== "_storage") return null;
    exec.reads?.docs.add(storageId);
    return this.store.get(storageId);
  }

  /** Stores bytes as a file: written and synced to disk first, then recorded. */
  async storeFile(bytes: Buffer, contentType: string | null): Promise<string> {
    const sha256 = createHash("sha256").update(bytes).digest("base64");
    const tmp = path.join(this.filesDir, `.upload-${randomHex(8)}`);
    const handle = await fsp.open(tmp, "w");
    try {
      await handle.writeFile(bytes);
      await handle.sync();
    } finally {
      await handle.close();
    }
    try {
      return await this.systemWrite(() => {
        const doc = this.store.insert("_storage", {
          sha256,
          size: bytes.length,
          ...(contentType ? { contentType } : {}),
        } as any);
        // Renamed inside the transaction so that a failed commit leaves no stray file under the id.
        renameSync(tmp, this.filePath(doc._id));
        return doc._id;
      });
    } catch (e) {
      await fsp.rm(tmp, { force: true });
      throw e;
    }
  }

  uploadToken(): string {
    const expires = (realNow() + 60 * 60 * 1000).toString(36);
    const mac = createHmac("sha256", this.secret).update(expires).digest("base64url").slice(0, 32);
    return `${expires}.${mac}`;
  }

  checkUploadToken(token: string | null): boolean {
    if (!token) return false;
    const [expires, mac] = token.split(".");
    if (!expires || !mac) return false;
    const want = createHmac("sha256", this.secret).update(expires).digest("base64url").slice(0, 32);
    if (want.length !== mac.length || !timingSafeEqual(Buffer.from(want), Buffer.from(mac))) return false;
    return parseInt(expires, 36) > realNow();
  }
}
