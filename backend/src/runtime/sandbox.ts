// The globals server functions see: a fixed clock and seeded random numbers inside
// queries and mutations, no timers or network there, and the `Convex` syscall object
// through which the function wrappers reach the runtime.
import type { AsyncLocalStorage } from "node:async_hooks";
import { realNow, realRandom } from "../clock.js";
import type { Exec } from "./exec.js";

export type SyscallHandlers = {
  syscall(exec: Exec, op: string, args: any): string;
  asyncSyscall(exec: Exec, op: string, args: any): Promise<string>;
  jsSyscall(exec: Exec, op: string, args: any): Promise<any>;
};

export function installSandbox(als: AsyncLocalStorage<Exec>, handlers: SyscallHandlers) {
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
  const current = (op: string): Exec => {
    const e = als.getStore();
    if (!e) throw new Error(`${op} called outside of a server function`);
    return e;
  };
  (globalThis as any).Convex = {
    syscall(op: string, json: string) {
      return handlers.syscall(current(op), op, JSON.parse(json));
    },
    asyncSyscall(op: string, json: string) {
      return handlers.asyncSyscall(current(op), op, JSON.parse(json));
    },
    jsSyscall(op: string, args: any) {
      return handlers.jsSyscall(current(op), op, args);
    },
  };
}
