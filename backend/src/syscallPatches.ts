// A change made to the function library as the functions are bundled here: the
// arguments of a syscall reach the runtime as the library built them, instead of as
// text written by the library and read back by the runtime at once. Deployed elsewhere
// the functions keep the library as it is; without the runtime's entry points the
// patched library does what it always did.
import type { Plugin } from "esbuild";
import { patchedModule } from "./modulePatch.js";

const SYNC = "const resultStr = Convex.syscall(op, JSON.stringify(arg));";
const ASYNC = "resultStr = await Convex.asyncSyscall(op, JSON.stringify(arg));";

function patchSyscalls(source: string, file: string): string {
  if (!source.includes(SYNC) || !source.includes(ASYNC)) {
    throw new Error(`${file} changed: the function library's syscalls are no longer where syscallPatches.ts expects them`);
  }
  return source
    .replace(SYNC, `const resultStr = typeof Convex.syscallWith === "function" ? Convex.syscallWith(op, arg) : Convex.syscall(op, JSON.stringify(arg));`)
    .replace(ASYNC, `resultStr = await (typeof Convex.asyncSyscallWith === "function" ? Convex.asyncSyscallWith(op, arg) : Convex.asyncSyscall(op, JSON.stringify(arg)));`);
}

export const syscallLibraryPatches: Plugin[] = [
  patchedModule("syscall-arguments", /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]syscall\.js$/, patchSyscalls),
];
