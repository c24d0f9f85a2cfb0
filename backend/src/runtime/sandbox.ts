// The globals server functions see: a fixed clock and seeded random numbers inside
// queries and mutations, no timers or network there, and the `Convex` syscall object
// through which the function wrappers reach the runtime.
import type { ExecContext } from "./promiseContext.js";
import { realNow, realRandom } from "../clock.js";
import type { Exec } from "./exec.js";
import type { JSONValue, JsonObject } from "./types.js";
import { isJsonObject, jsonObject } from "./fields.js";

/** The arguments of a syscall made with JavaScript values (a Blob), not JSON. */
export type JsSyscallArgs = { readonly [field: string]: unknown };

export type SyscallHandlers = {
  syscall(exec: Exec, op: string, args: JsonObject): string;
  asyncSyscall(exec: Exec, op: string, args: JsonObject): Promise<string>;
  /** Blobs for storage; whatever a routed piece of work gives for the rest. */
  jsSyscall(exec: Exec, op: string, args: JsSyscallArgs): Promise<unknown>;
  /** A running function's result as text; null when the function library writes it. */
  resultText(exec: Exec, value: unknown): string | null;
  /** A nested query's kept answer, taken without running anything; undefined where the call must run its course. */
  keptQuery(exec: Exec, address: unknown, args: unknown): unknown;
};

/** A syscall's JSON arguments (JSON text, so a JSON value). */
function parseArgs(op: string, json: string): JsonObject {
  const args = JSON.parse(json) as JSONValue;
  return isJsonObject(args) ? args : jsonObject(args, `The arguments of ${op}`);
}

/**
 * Operations whose arguments the library builds afresh for the call from JSON values
 * (and drops once made), and which keep no part of them the caller could change: taken
 * as they are. Every other operation gets its own copy, as the text gave it.
 */
const TAKEN_AS_BUILT = new Set([
  "1.0/get",
  "1.0/queryStream",
  "1.0/queryStreamNext",
  "1.0/queryCleanup",
  "1.0/queryPage",
  "1.0/count",
  "1.0/insert",
  "1.0/shallowMerge",
  "1.0/replace",
  "1.0/remove",
  "1.0/db/normalizeId",
  "1.0/getUserIdentity",
]);

function argsAsBuilt(op: string, args: unknown): JsonObject {
  if (TAKEN_AS_BUILT.has(op) && isJsonObject(args as JSONValue)) return args as JsonObject;
  return parseArgs(op, JSON.stringify(args));
}

/** The global `Convex` the function wrappers call. */
type SyscallObject = {
  syscall(op: string, json: string): string;
  asyncSyscall(op: string, json: string): Promise<string>;
  /** The same calls with the arguments as the patched library built them (see syscallPatches). */
  syscallWith(op: string, args: unknown): string;
  asyncSyscallWith(op: string, args: unknown): Promise<string>;
  jsSyscall(op: string, args: JsSyscallArgs): Promise<unknown>;
  resultText(value: unknown): string | null;
  keptQuery(address: unknown, args: unknown): unknown;
};

export function installSandbox(als: ExecContext<Exec>, handlers: SyscallHandlers) {
  const deterministic = () => {
    const e = als.getStore();
    return e && (e.kind === "query" || e.kind === "mutation") ? e : null;
  };
  const RealDate = Date;
  const now = () => deterministic()?.now ?? realNow();
  globalThis.Date = new Proxy(RealDate, {
    get(target, prop, receiver): unknown {
      return prop === "now" ? now : Reflect.get(target, prop, receiver);
    },
    construct(target, args, newTarget) {
      const e = deterministic();
      return Reflect.construct(target, args.length === 0 && e ? [e.now] : args, newTarget) as Date;
    },
    apply(target, _this, args) {
      const e = deterministic();
      return e ? new RealDate(e.now).toString() : (Reflect.apply(target, _this, args) as string);
    },
  });
  Math.random = () => deterministic()?.random() ?? realRandom();
  // The same function with the same signature, refused inside queries and mutations.
  const forbid = <F extends (...args: never[]) => unknown>(name: string, real: F): F =>
    new Proxy(real, {
      apply(target, thisArg, args) {
        if (deterministic()) {
          throw new Error(`Can't use ${name}() in queries and mutations. Please consider using an action.`);
        }
        return Reflect.apply(target, thisArg, args) as unknown;
      },
    });
  globalThis.fetch = forbid("fetch", globalThis.fetch);
  globalThis.setTimeout = forbid("setTimeout", globalThis.setTimeout);
  globalThis.setInterval = forbid("setInterval", globalThis.setInterval);
  const current = (op: string): Exec => {
    const e = als.getStore();
    if (!e) throw new Error(`${op} called outside of a server function`);
    return e;
  };
  const convex: SyscallObject = {
    syscall(op, json) {
      return handlers.syscall(current(op), op, parseArgs(op, json));
    },
    asyncSyscall(op, json) {
      return handlers.asyncSyscall(current(op), op, parseArgs(op, json));
    },
    syscallWith(op, args) {
      return handlers.syscall(current(op), op, argsAsBuilt(op, args));
    },
    asyncSyscallWith(op, args) {
      return handlers.asyncSyscall(current(op), op, argsAsBuilt(op, args));
    },
    jsSyscall(op, args) {
      return handlers.jsSyscall(current(op), op, args);
    },
    resultText(value) {
      const e = als.getStore();
      return e ? handlers.resultText(e, value) : null;
    },
    keptQuery(address, args) {
      const e = als.getStore();
      return e ? handlers.keptQuery(e, address, args) : undefined;
    },
  };
  Object.assign(globalThis, { Convex: convex });
}
