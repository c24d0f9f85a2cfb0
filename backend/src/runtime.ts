// Runs our server functions: puts the runtime's parts together (sandbox, the call
// path, mutation groups, syscalls, files) and is what the servers call.
import { AsyncLocalStorage } from "node:async_hooks";
import type { Store } from "./storage.js";
import type { Functions } from "./functions.js";
import { Mutex } from "./mutex.js";
import { ResendLog } from "./resends.js";
import { newExec, type Exec } from "./runtime/exec.js";
import { installSandbox } from "./runtime/sandbox.js";
import { Invoker } from "./runtime/invoke.js";
import { HereWriter, MutationGroups, type GroupWriter, type MutationOptions, type MutationGroupsOptions } from "./runtime/mutations.js";
import { WriterThread } from "./runtime/writerLink.js";
import { SystemWrites } from "./runtime/writes.js";
import { Documents } from "./runtime/documents.js";
import { Files, type StagedFile } from "./runtime/files.js";
import type { UploadGrant } from "./runtime/uploadAddresses.js";
import { Jobs } from "./runtime/jobs.js";
import { Syscalls } from "./runtime/syscalls.js";
import type { Identity, JSONValue, Outcome, ReadSet } from "./runtime/types.js";
import { SignInAttempts } from "./signInAttempts.js";

export type { Identity, JSONValue, Outcome, Range, ReadSet } from "./runtime/types.js";
export { SystemError } from "./runtime/types.js";

export type RuntimeOptions = {
  store: Store;
  functions: Functions;
  filesDir: string;
  apiUrl: string;
  secret: Buffer;
  /** The writer thread's script (dist/writerThread.js): mutation groups run there. Without it they run on this thread. */
  writerScript?: URL;
} & Pick<MutationGroupsOptions, "onCommit" | "afterGroup" | "log">;

export class Runtime {
  readonly store: Store;
  readonly functions: Functions;
  readonly lock = new Mutex();
  /** Which applied mutations a client may still resend; the rest is forgotten. */
  readonly resends: ResendLog;
  private readonly als = new AsyncLocalStorage<Exec>();
  private readonly invoker: Invoker;
  private readonly writes: SystemWrites;
  private readonly files: Files;
  private readonly mutations: MutationGroups;
  private readonly writer: GroupWriter;
  private readonly signIns = new SignInAttempts();

  constructor(opts: RuntimeOptions) {
    const { store, functions, log } = opts;
    this.store = store;
    this.functions = functions;
    this.writes = new SystemWrites(store, this.lock, opts.onCommit);
    this.resends = new ResendLog(store, { write: (fn) => this.writes.run(fn), log });
    this.invoker = new Invoker({ store, functions, als: this.als, log });
    const documents = new Documents(store, functions);
    this.files = new Files({ store, writes: this.writes, documents, dir: opts.filesDir, apiUrl: opts.apiUrl, secret: opts.secret });
    this.writer = opts.writerScript
      ? new WriterThread({
          script: opts.writerScript,
          workerData: { dbFile: store.file, bundleFile: functions.bundleFile, filesDir: opts.filesDir, apiUrl: opts.apiUrl, secret: opts.secret },
          store,
          log,
        })
      : new HereWriter({ store, invoker: this.invoker, log });
    this.mutations = new MutationGroups({
      store,
      lock: this.lock,
      writer: this.writer,
      resends: this.resends,
      onCommit: opts.onCommit,
      afterGroup: opts.afterGroup,
      log,
    });
    const syscalls = new Syscalls({
      store,
      invoker: this.invoker,
      documents,
      files: this.files,
      jobs: new Jobs(store, functions, this.writes),
      calls: {
        query: (name, args, identity) => this.runQuery(name, args, identity, true),
        mutation: (name, args, identity) => this.runMutation(name, args, identity, { allowInternal: true }),
        action: (name, args, identity) => this.runAction(name, args, identity, true),
      },
    });
    installSandbox(this.als, syscalls);
  }

  /** Runs a query against the current snapshot; the caller holds the lock. */
  async execQuery(
    udfPath: string,
    args: JSONValue,
    identity: Identity | null,
    opts: { journal?: string | null; allowInternal?: boolean } = {},
  ): Promise<{ outcome: Outcome; reads: ReadSet; journal: string | null }> {
    const exec = newExec("query", udfPath, identity, opts.journal ?? null);
    try {
      const result = await this.invoker.call(exec, udfPath, args, !!opts.allowInternal);
      return { outcome: { ok: true, value: JSON.parse(result) as JSONValue }, reads: exec.reads!, journal: exec.newJournal ? JSON.stringify(exec.newJournal) : null };
    } catch (e) {
      return { outcome: this.invoker.failure(e, exec, exec.udfPath), reads: exec.reads!, journal: null };
    } finally {
      exec.streams.clear();
    }
  }

  /** Answers once what it read is on disk. */
  async runQuery(udfPath: string, args: JSONValue, identity: Identity | null, allowInternal = false): Promise<Outcome> {
    const { outcome, ts } = await this.lock.run(async () => ({ ts: this.store.ts, outcome: (await this.execQuery(udfPath, args, identity, { allowInternal })).outcome }));
    await this.store.durable(ts);
    return outcome;
  }

  /** Groups of mutations committed so far, the mutations in them and the milliseconds their commits took; the log's syncs and their milliseconds (off the main thread), the main thread's time in starting those it starts, and how many those are. */
  get commits() {
    const { syncs, syncMs, startMs, syncsHere } = this.store.syncs;
    return { ...this.mutations.counts, commitMs: Math.round(this.mutations.counts.commitMs), syncs, syncMs: Math.round(syncMs), syncStartMs: Math.round(startMs), syncsHere };
  }

  /** Runs a mutation in the next group of mutations; see `MutationGroups`. */
  runMutation(udfPath: string, args: JSONValue, identity: Identity | null, opts: MutationOptions = {}): Promise<Outcome & { ts: bigint }> {
    return this.mutations.run(udfPath, args, identity, opts);
  }

  /** Lets the group in progress finish and stops the writer thread; the store stays open. */
  close(): Promise<void> {
    return this.lock.run(() => this.writer.close());
  }

  /** `source` is the client's address, for calls that come from a client (bounds on sign-in attempts). */
  async runAction(udfPath: string, args: JSONValue, identity: Identity | null, allowInternal = false, source?: string): Promise<Outcome> {
    const admission = this.signIns.admit(udfPath, args, source);
    if (!admission.ok) return { ok: false, message: admission.message };
    const exec = newExec("action", udfPath, identity);
    try {
      return { ok: true, value: JSON.parse(await this.invoker.call(exec, udfPath, args, allowInternal)) as JSONValue };
    } catch (e) {
      return this.invoker.failure(e, exec, exec.udfPath);
    } finally {
      admission.done();
    }
  }

  runHttp(request: Request, routePath: string, identity: Identity | null): Promise<Response> {
    return this.invoker.http(request, routePath, identity);
  }

  /** Runs `fn` as a small system transaction (uploads, scheduler bookkeeping); the caller holds no lock. */
  systemWrite<T>(fn: () => T): Promise<T> {
    return this.writes.run(fn);
  }

  filePath(storageId: string) {
    return this.files.filePath(storageId);
  }

  /** The folder an upload is written to before `adoptFile` records it. */
  get incomingFiles() {
    return this.files.incoming;
  }

  /** Records a file written and synced in `incomingFiles`; see `Files.adopt`. */
  adoptFile(file: StagedFile, contentType: string | null, from?: UploadGrant): Promise<string> {
    return this.files.adopt(file, contentType, from);
  }

  readUploadToken(token: string | null): UploadGrant | null {
    return this.files.readUploadToken(token);
  }

  takeUpload(grant: UploadGrant): boolean {
    return this.files.takeUpload(grant);
  }
}
