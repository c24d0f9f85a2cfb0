// What the function wrappers' syscalls do: each operation checks that the running
// function may use it, then hands the work to the module that owns it.
import { convexToJson } from "convex/values";
import { CREATION_INDEX, type Store } from "../storage.js";
import { LOWEST, HIGHEST } from "./queryPlan.js";
import { openStream, nextRow } from "./streams.js";
import { queryPage } from "./pages.js";
import { functionName, rethrowable, type Invoker } from "./invoke.js";
import type { Exec } from "./exec.js";
import type { Documents } from "./documents.js";
import type { Files } from "./files.js";
import type { Jobs } from "./jobs.js";
import type { JsSyscallArgs, SyscallHandlers } from "./sandbox.js";
import type { Identity, JSONValue, JsonObject, Outcome } from "./types.js";
import { jsonObject, text } from "./fields.js";

/** Calls an action makes back into the runtime, each in its own transaction. */
export type Calls = {
  query(udfPath: string, args: JSONValue, identity: Identity | null): Promise<Outcome>;
  mutation(udfPath: string, args: JSONValue, identity: Identity | null): Promise<Outcome>;
  action(udfPath: string, args: JSONValue, identity: Identity | null): Promise<Outcome>;
};

export type SyscallDeps = { store: Store; invoker: Invoker; documents: Documents; files: Files; jobs: Jobs; calls: Calls };

type AsyncOp = (exec: Exec, args: JsonObject, op: string) => string | Promise<string>;

const json = (value: unknown) => JSON.stringify(value);

// A live query's caller is the same object run after run, and every run of the access builders asks who it is.
const identityTexts = new WeakMap<Identity, string>();
function identityText(identity: Identity): string {
  let text = identityTexts.get(identity);
  if (text === undefined) identityTexts.set(identity, (text = json(convexToJson(identity))));
  return text;
}

function needTransaction(exec: Exec, op: string) {
  if (exec.kind !== "query" && exec.kind !== "mutation") throw new Error(`${op} is only available in queries and mutations.`);
}

function needMutation(exec: Exec, op: string) {
  if (exec.kind !== "mutation") throw new Error(`${op} is only available in mutations.`);
}

function notInQuery(exec: Exec, what: string) {
  if (exec.kind === "query") throw new Error(`${what} is not available in queries.`);
}

export class Syscalls implements SyscallHandlers {
  private streamIds = 0;
  private readonly asyncOps: Record<string, AsyncOp>;

  constructor(private readonly d: SyscallDeps) {
    const { store, documents, files, jobs } = d;
    const schedule: AsyncOp = async (exec, args) => {
      notInQuery(exec, "The scheduler");
      return json(await jobs.schedule(exec, args));
    };
    const cancel: AsyncOp = async (exec, args) => {
      notInQuery(exec, "The scheduler");
      await jobs.cancel(exec, text(args, "id"));
      return json({});
    };
    const call: AsyncOp = (exec, args, op) => this.actionCall(exec, args, op);
    const update: AsyncOp = (exec, args, op) => {
      needMutation(exec, op);
      documents.update(args.id, args.table, args.value === undefined ? undefined : jsonObject(args.value, "`value`"), op === "1.0/shallowMerge");
      return json({});
    };
    this.asyncOps = {
      "1.0/get": (exec, args, op) => {
        needTransaction(exec, op);
        return documents.get(exec.reads, args.id, args.table, !!args.isSystem);
      },
      "1.0/queryStreamNext": (exec, args, op) => {
        needTransaction(exec, op);
        const stream = typeof args.queryId === "number" ? exec.streams.get(args.queryId) : undefined;
        if (!stream) throw new Error("This query is closed.");
        const row = nextRow(store, stream);
        return row === null ? `{"value":null,"done":true}` : `{"value":${row},"done":false}`;
      },
      "1.0/queryPage": (exec, args, op) => {
        needTransaction(exec, op);
        return queryPage(store, exec, args);
      },
      "1.0/count": (exec, args, op) => {
        needTransaction(exec, op);
        const table = text(args, "table");
        exec.reads?.ranges.push({ table, index: CREATION_INDEX, lo: LOWEST, hi: HIGHEST });
        return json(store.count(table));
      },
      "1.0/insert": (exec, args, op) => {
        needMutation(exec, op);
        return json({ _id: documents.insert(args.table, jsonObject(args.value, "`value`")) });
      },
      "1.0/shallowMerge": update,
      "1.0/replace": update,
      "1.0/remove": (exec, args, op) => {
        needMutation(exec, op);
        documents.remove(args.id, args.table);
        return json({});
      },
      "1.0/getUserIdentity": (exec) => {
        exec.identityRead = true;
        return exec.identity ? identityText(exec.identity) : "null";
      },
      "1.0/storageGenerateUploadUrl": (exec) => {
        notInQuery(exec, "generateUploadUrl");
        return json(files.uploadUrl(exec));
      },
      "1.0/storageGetUrl": (exec, args) => {
        const meta = files.meta(exec.reads, args.storageId);
        return json(meta ? files.fileUrl(meta._id) : null);
      },
      "1.0/storageGetMetadata": (exec, args) => {
        const meta = files.meta(exec.reads, args.storageId);
        return json(meta ? { storageId: meta._id, sha256: meta.sha256, size: meta.size, contentType: meta.contentType ?? null } : null);
      },
      "1.0/storageDelete": async (exec, args) => {
        notInQuery(exec, "storage.delete");
        await files.delete(exec, text(args, "storageId"));
        return json({});
      },
      "1.0/schedule": schedule,
      "1.0/actions/schedule": schedule,
      "1.0/cancel_job": cancel,
      "1.0/actions/cancel_job": cancel,
      "1.0/runUdf": (exec, args) => d.invoker.nested(exec, args),
      "1.0/actions/query": call,
      "1.0/actions/mutation": call,
      "1.0/actions/action": call,
      "1.0/getFunctionMetadata": (exec) => json({ name: exec.udfPath, componentPath: "" }),
      "1.0/getRequestMetadata": (exec) => json({ ip: null, userAgent: null, requestId: exec.requestId, scheduledFunctionId: null, authToken: null }),
      "1.0/getDeploymentMetadata": () => json({ name: "local", region: null, class: "local" }),
      "1.0/getTransactionMetrics": () => json({}),
      "1.0/auditLog": () => json(null),
    };
  }

  syscall(exec: Exec, op: string, args: JsonObject): string {
    switch (op) {
      case "1.0/queryStream": {
        const id = ++this.streamIds;
        exec.streams.set(id, openStream(this.d.store, exec.reads, jsonObject(args.query, "`query`")));
        return json({ queryId: id });
      }
      case "1.0/queryCleanup":
        if (typeof args.queryId === "number") exec.streams.delete(args.queryId);
        return json({});
      case "1.0/db/normalizeId": {
        const idString = text(args, "idString");
        const table = this.d.store.tableOfId(idString);
        return json({ id: table !== null && table === args.table ? idString : null });
      }
      case "1.0/getSnapshotTs":
        return json(convexToJson(this.d.store.ts));
      default:
        throw new Error(`Unknown operation ${op}`);
    }
  }

  async asyncSyscall(exec: Exec, op: string, args: JsonObject): Promise<string> {
    const run = Object.hasOwn(this.asyncOps, op) ? this.asyncOps[op] : null;
    if (!run) throw new Error(`Operation ${op} is not supported by this backend.`);
    return run(exec, args, op);
  }

  async jsSyscall(exec: Exec, op: string, args: JsSyscallArgs): Promise<unknown> {
    switch (op) {
      case "storage/storeBlob": {
        const blob = args.blob;
        if (!(blob instanceof Blob)) throw new Error("storage.store needs a Blob.");
        return this.d.files.store(Buffer.from(await blob.arrayBuffer()), blob.type || null);
      }
      case "storage/getBlob":
        return this.d.files.readBlob(exec.reads, args.storageId);
      case "kivo/runQuery": {
        // The same call as the runUdf syscall, answered with the value itself.
        return this.d.invoker.nestedValue(exec, args.call);
      }
      case "kivo/outside": {
        const { key, work } = args;
        if (typeof key !== "string" || typeof work !== "function") throw new Error(`${op} takes a key and a function.`);
        const answer = work as () => Promise<unknown>;
        return exec.outside ? exec.outside.take(key, answer) : answer();
      }
      default:
        throw new Error(`Operation ${op} is not supported by this backend.`);
    }
  }

  resultText(exec: Exec, value: unknown): string | null {
    return this.d.invoker.resultText(exec, value);
  }

  keptQuery(exec: Exec, address: unknown, args: unknown): unknown {
    return this.d.invoker.keptValue(exec, address, args);
  }

  /** An action calling a query, mutation or action: a failure there is thrown here. */
  private async actionCall(exec: Exec, args: JsonObject, op: string): Promise<string> {
    if (exec.kind === "query" || exec.kind === "mutation") throw new Error(`${op} is only available in actions.`);
    const name = functionName(args);
    const kind = op.slice("1.0/actions/".length) as keyof Calls;
    const outcome = await this.d.calls[kind](name, args.args, exec.identity);
    if (!outcome.ok) throw rethrowable(outcome);
    return json(outcome.value);
  }
}
