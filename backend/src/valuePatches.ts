// Changes made to the function library as the functions are bundled here, so that a
// result shared by many live queries is not parsed and converted again by each, and a
// result built from shared parts is written out from text already made; deployed
// elsewhere the functions keep the library as it is. Without the runtime's hooks the
// patched library does what it always did.
import type { Plugin } from "esbuild";
import { patchedModule } from "./modulePatch.js";

const NESTED_CALL = `  const result = await performAsyncSyscall("1.0/runUdf", syscallArgs);
  return jsonToConvex(result);`;
const RESULT_TEXT = "JSON.stringify(convexToJson(result === void 0 ? null : result))";
const ARGS_READ = `async function runUdf(udfType, f, args, transactionLimits) {
  const queryArgs = parseArgs(args);`;
// A nested query whose answer the worker keeps is answered at once, before its
// arguments are converted and the call goes through the syscall path.
const KEPT_FIRST = `
  if (udfType === "query") {
    const kept = globalThis.Convex?.keptQuery?.(getFunctionAddress(f), queryArgs);
    if (kept !== void 0) return kept;
  }`;

const HELPERS = `
import { ConvexError as __KivoConvexError } from "../../values/errors.js";
// A nested query answered with its value; failures become what the syscall path makes of them.
async function __kivoQueryValue(call) {
  try {
    return await globalThis.Convex.jsSyscall("kivo/runQuery", { call });
  } catch (e) {
    if (e.data !== void 0) {
      const rethrown = new __KivoConvexError(e.message);
      rethrown.data = jsonToConvex(e.data);
      throw rethrown;
    }
    throw new Error(e.message);
  }
}
// The result's text as the runtime writes it (the same bytes), or as the library does.
function __kivoResultText(value) {
  const text = globalThis.Convex?.resultText?.(value);
  return typeof text === "string" ? text : JSON.stringify(convexToJson(value));
}
`;

function patchRegistration(source: string, file: string): string {
  if (!source.includes(NESTED_CALL) || !source.includes(RESULT_TEXT) || !source.includes(ARGS_READ)) {
    throw new Error(`${file} changed: the function library's calls are no longer where valuePatches.ts expects them`);
  }
  const nested = `  if (udfType === "query" && typeof globalThis.Convex?.jsSyscall === "function") return await __kivoQueryValue(syscallArgs);\n${NESTED_CALL}`;
  return source.replace(ARGS_READ, ARGS_READ + KEPT_FIRST).replace(NESTED_CALL, nested).replaceAll(RESULT_TEXT, "__kivoResultText(result === void 0 ? null : result)") + HELPERS;
}

export const valueLibraryPatches: Plugin[] = [
  patchedModule("shared-values", /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]registration_impl\.js$/, patchRegistration),
];
