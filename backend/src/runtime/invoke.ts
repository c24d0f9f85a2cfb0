// The one way a server function is called: find it, check its arguments, run it in
// its context, check its result; and the failure text a caller gets when any of
// that goes wrong.
import { convexToJson, jsonToConvex, type Value } from "convex/values";
import type { Store } from "../storage.js";
import type { Functions, ConvexFunction } from "../functions.js";
import { check, surelyMatchesJson } from "../validate.js";
import { readArgs } from "../input/args.js";
import { cut } from "../input/echo.js";
import { randomHex } from "../random.js";
import { newExec, childExec, type Exec } from "./exec.js";
import type { ExecContext } from "./promiseContext.js";
import { SystemError, type Failure, type Identity, type JSONValue, type JsonObject, type UdfKind } from "./types.js";
import { thrownText } from "../failures.js";
import { fieldOf, jsonObject } from "./fields.js";
import { sharedKey, callOfKey } from "./sharedResults.js";
import { resultText, surelyMatchesValue } from "./resultText.js";

/** Stack frames of a failure kept in the server's log (never sent to the caller). */
const LOGGED_FRAMES = 8;

/** Runs a nested query once for many callers (on a query worker; see sharedResults). */
export type NestedSharing = {
  query(exec: Exec, key: string, run: (child: Exec) => Promise<string>): Promise<{ json: string; value(): Value }>;
  /** The kept value for a call of plain arguments, taken as `query` takes it; undefined for other arguments or when none is kept. */
  takeCall(exec: Exec, path: string, args: unknown): Value | undefined;
};

export type InvokerOptions = {
  store: Store;
  functions: Functions;
  als: ExecContext<Exec>;
  log: (line: string) => void;
  sharing?: NestedSharing;
};

export class Invoker {
  constructor(private readonly o: InvokerOptions) {}

  resolve(udfPath: string, kind: UdfKind, allowInternal: boolean): { fn: ConvexFunction; path: string } {
    const found = this.o.functions.lookup(udfPath);
    const visible = found && (allowInternal || found.fn.isPublic);
    if (!found || !visible) {
      throw new SystemError(`Could not find public function for '${cut(String(udfPath))}'. Did you forget to run \`npx convex dev\` or \`npx convex deploy\`?`);
    }
    const fn = found.fn;
    const actual = fn.isQuery ? "query" : fn.isMutation ? "mutation" : fn.isAction ? "action" : "http";
    if (actual !== kind) {
      const label = (k: string) => k[0].toUpperCase() + k.slice(1);
      throw new SystemError(`Trying to execute ${found.path} as ${label(kind)}, but it is defined as ${label(actual)}.`);
    }
    return found;
  }

  /**
   * Runs the function at `udfPath` as `exec.kind` inside `exec` and returns its
   * result's JSON text; `exec.udfPath` becomes the resolved path.
   */
  async call(exec: Exec, udfPath: string, args: JSONValue, allowInternal: boolean, argsChecked = false): Promise<string> {
    const { fn, path } = this.resolve(udfPath, exec.kind, allowInternal);
    exec.udfPath = path;
    // A live query running again with arguments that passed before: they still pass.
    if (!argsChecked) this.checkArgs(fn, path, args);
    const argsJson = JSON.stringify([args]);
    exec.result = { returns: this.o.functions.validators(fn).returns, checked: null };
    const result = await this.o.als.run(exec, () =>
      exec.kind === "query" ? fn.invokeQuery!(argsJson) : exec.kind === "mutation" ? fn.invokeMutation!(argsJson) : fn.invokeAction!(exec.requestId, argsJson),
    );
    // A live query's own result may be pieced (see pieceTexts): checked as the whole text.
    if (exec.result.checked !== result) this.checkReturns(fn, exec.text !== null && result === exec.text.pieced ? exec.text.whole()! : result);
    exec.result = null;
    return result;
  }

  /**
   * The text of the result a running function returns (null: the library writes it),
   * checked on the value when it surely matches, so that the text need not be read back.
   */
  resultText(exec: Exec, value: unknown): string | null {
    const text = exec.text ? exec.text.write(value) : resultText(value);
    const running = exec.result;
    if (text === null || running === null) return text;
    const idTable = (id: string) => this.o.store.tableOfId(id);
    running.checked = running.returns === null || surelyMatchesValue(running.returns, value, idTable) ? text : null;
    return text;
  }

  /** A query or mutation called from a running one (`call` parsed from the syscall's text: already a copy); a failed mutation's writes are undone. */
  async nested(exec: Exec, call: JsonObject): Promise<string> {
    try {
      const shared = this.sharedNested(exec, call, true);
      return shared ? (await shared).json : await this.ownNested(exec, call);
    } catch (e) {
      throw asCallerSees(e);
    }
  }

  /**
   * The value of a nested query's result; `call` is the function library's own object,
   * copied here only where it must be. A shared result's value is converted once and frozen.
   */
  async nestedValue(exec: Exec, call: unknown): Promise<Value> {
    try {
      const shared = this.sharedNested(exec, call, false);
      return shared ? (await shared).value() : jsonToConvex(JSON.parse(await this.ownNested(exec, copyOfCall(call))) as JSONValue);
    } catch (e) {
      throw asCallerSees(e);
    }
  }

  /**
   * A nested query's kept value, taken before the function library converts the
   * arguments and makes the call (most of a rail's nested calls); undefined where the
   * call goes the whole way: nothing kept, not shared here, or arguments that only the
   * library writes as the key has them.
   */
  keptValue(exec: Exec, address: unknown, args: unknown): Value | undefined {
    const sharing = this.o.sharing;
    if (!sharing || !exec.shared || exec.kind !== "query") return undefined;
    const name = fieldOf(address, "name");
    return typeof name === "string" ? sharing.takeCall(exec, name, args) : undefined;
  }

  /**
   * A nested query's shared result, or null where it is not shared. A kept result costs
   * one writing of the call's key and a look-up; its arguments are read back from the
   * key (a copy of the caller's) only to run it.
   */
  private sharedNested(exec: Exec, call: unknown, owned: boolean) {
    if (exec.kind !== "query" && exec.kind !== "mutation") throw new Error("runUdf is only available in queries and mutations.");
    const sharing = this.o.sharing;
    const args = jsonObject(call as JSONValue, "`call`");
    if (args.udfType === "mutation" && exec.kind !== "mutation") throw new Error("ctx.runMutation is not available in queries.");
    if (!sharing || !exec.shared || args.udfType === "mutation" || args.args === undefined) return null;
    const path = functionName(args);
    const key = sharedKey(path, args.args);
    return sharing.query(exec, key, (child) => this.call(child, path, owned ? args.args : callOfKey(key)[1], true));
  }

  private async ownNested(exec: Exec, args: JsonObject): Promise<string> {
    const child = childExec(exec, args.udfType === "mutation" ? "mutation" : "query");
    const saved = child.kind === "mutation" ? this.o.store.savepoint() : null;
    try {
      const result = await this.call(child, functionName(args), args.args, true);
      if (saved !== null) this.o.store.releaseSavepoint(saved);
      // A nested mutation's held work stands or falls with its caller's commit.
      if (child.afterCommit) exec.afterCommit?.push(...child.afterCommit);
      return result;
    } catch (e) {
      if (saved !== null) this.o.store.rollbackSavepoint(saved);
      throw e;
    } finally {
      exec.identityRead ||= child.identityRead;
    }
  }

  /** Runs an HTTP action routed at `routePath`; a failure becomes a 500 with the failure text. */
  async http(request: Request, routePath: string, identity: Identity | null): Promise<Response> {
    const router = this.o.functions.router;
    const match = router?.lookup(routePath, request.method);
    if (!router || !match) return new Response(`No HttpAction routed for ${cut(routePath)}`, { status: 404 });
    const exec = newExec("http", `${request.method} ${routePath}`, identity);
    try {
      return await this.o.als.run(exec, () => match[0].invokeHttpAction(request));
    } catch (e) {
      return new Response(this.failure(e, exec, exec.udfPath).message, { status: 500 });
    }
  }

  private checkArgs(fn: ConvexFunction, path: string, args: JSONValue) {
    const validator = this.o.functions.validators(fn).args;
    const read = readArgs(path, args, validator, (id) => this.o.store.tableOfId(id));
    if (!read.ok) throw new SystemError(read.message);
  }

  private checkReturns(fn: ConvexFunction, resultJson: string) {
    const returns = this.o.functions.validators(fn).returns;
    if (!returns) return;
    const idTable = (id: string) => this.o.store.tableOfId(id);
    const parsed = JSON.parse(resultJson) as JSONValue;
    // Most results match at once: read the JSON as it is, and decode it only to say why not.
    if (surelyMatchesJson(returns, parsed, idTable)) return;
    const err = check(returns, jsonToConvex(parsed), "", idTable);
    if (err) throw new SystemError(`ReturnsValidationError: ${err}`);
  }

  /** The failure as the client shows it: a first line ending in "...Error: <sentence>". */
  failure(e: unknown, exec: Exec | null, path: string): Failure {
    const rid = exec?.requestId ?? randomHex(8);
    if (e instanceof SystemError) {
      this.o.log(`[${cut(path)}] failed: ${cut(e.message.split("\n")[0], 500)}`);
      return { ok: false, message: `[Request ID: ${rid}] Server Error: ${e.message}` };
    }
    const hasMessage = e instanceof Error || (typeof e === "object" && e !== null && "message" in e);
    const given = fieldOf(e, "name");
    const name = hasMessage && typeof given === "string" ? given : "Error";
    const text = thrownText(e);
    let data: JSONValue | undefined;
    if (isConvexError(e)) {
      const carried = fieldOf(e, "data");
      try {
        // A ConvexError carries its data as JSON text, or as a value (which convexToJson checks).
        data = typeof carried === "string" ? (JSON.parse(carried) as JSONValue) : (convexToJson((carried ?? null) as Value));
      } catch {
        data = null;
      }
    }
    // The caller gets the sentence; where it came from (source paths) stays in the log.
    const stack = fieldOf(e, "stack");
    const frames = typeof stack === "string" ? stack.split("\n").filter((l) => /^\s+at /.test(l)) : [];
    const ours = frames.findIndex((l) => l.includes("invokeFunction"));
    const own = ours >= 0 ? frames.slice(0, ours) : frames;
    const logged = own.slice(0, LOGGED_FRAMES).map((l) => cut(l.trim(), 200));
    this.o.log(`[${cut(path)}] failed: Uncaught ${name}: ${cut(text.split("\n")[0], 500)}${logged.length ? "\n    " + logged.join("\n    ") : ""}`);
    const message = `[Request ID: ${rid}] Server Error\u0020Uncaught ${name}: ${text}`;
    return data === undefined ? { ok: false, message } : { ok: false, message, data };
  }
}

function isConvexError(e: unknown): e is object {
  return typeof e === "object" && e !== null && (Symbol.for("ConvexError") in e || Boolean(fieldOf(e, "ConvexErrorSymbol")));
}

/**
 * A callee's ConvexError leaves its function with the data written out as JSON text;
 * the caller is handed the data itself, as the function library expects of the call.
 */
function asCallerSees(e: unknown): unknown {
  const data = isConvexError(e) ? fieldOf(e, "data") : undefined;
  if (typeof data !== "string") return e;
  let value: JSONValue;
  try {
    value = JSON.parse(data) as JSONValue;
  } catch {
    return e;
  }
  const message = fieldOf(e, "message");
  const err: Error & { data?: JSONValue } = new Error(typeof message === "string" ? message : "");
  err.data = value;
  return err;
}

/** A nested call as a JSON object of its own: the function library's object is the caller's. */
function copyOfCall(call: unknown): JsonObject {
  return jsonObject(JSON.parse(JSON.stringify(call ?? null)) as JSONValue, "`call`");
}

/** The function named by a nested call or a scheduled job. */
export function functionName(args: JsonObject): string {
  if (typeof args.name === "string") return args.name;
  throw new Error("Only calls by function name are supported by this backend.");
}

/** A nested call's failure, carried to the caller like an error thrown there. */
export function rethrowable(outcome: { message: string; data?: JSONValue }) {
  const firstLine = outcome.message.split("\n")[0];
  const err: Error & { data?: JSONValue } = new Error(firstLine.replace(/^\[Request ID: [^\]]*\] Server Error\s*/, ""));
  if (outcome.data !== undefined) err.data = outcome.data;
  return err;
}
