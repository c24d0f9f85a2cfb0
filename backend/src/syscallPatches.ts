// Changes made to the function library as the functions are bundled here: the
// arguments of a syscall reach the runtime as the library built them, instead of as
// text written by the library and read back by the runtime at once; and documents read
// back whose text holds no encoded value are taken as parsed, instead of copied field by
// field into the same value. Deployed elsewhere the functions keep the library as it is;
// without the runtime's entry points the patched library does what it always did.
import type { Plugin } from "esbuild";
import { patchedModule } from "./modulePatch.js";

const SYNC = "const resultStr = Convex.syscall(op, JSON.stringify(arg));";
const ASYNC = "resultStr = await Convex.asyncSyscall(op, JSON.stringify(arg));";
const ASYNC_RESULT = "  return JSON.parse(resultStr);\n}\nexport function performJsSyscall";

/**
 * Results read as documents, parsed from a text with no `"$` (no encoded bytes, integers
 * or special floats: a key of an encoded value starts with "$") and no `__proto__` key:
 * converting them makes an equal copy. Their places: a document, a stream's next one,
 * a page's. Parsed afresh for this call, nobody else holds them.
 */
const PLAIN = `
const plainResults = new WeakSet();
export function plainResult(value) {
  return typeof value === "object" && value !== null && plainResults.has(value);
}
function markPlain(text, value) {
  if (text.includes('"$') || text.includes('"__proto__"') || typeof value !== "object" || value === null) return;
  plainResults.add(value);
  if (typeof value.value === "object" && value.value !== null) plainResults.add(value.value);
  if (Array.isArray(value.page)) for (const doc of value.page) if (typeof doc === "object" && doc !== null) plainResults.add(doc);
}
`;

function patchSyscalls(source: string, file: string): string {
  if (!source.includes(SYNC) || !source.includes(ASYNC) || !source.includes(ASYNC_RESULT)) throw changed(file);
  return (
    source
      .replace(SYNC, `const resultStr = typeof Convex.syscallWith === "function" ? Convex.syscallWith(op, arg) : Convex.syscall(op, JSON.stringify(arg));`)
      .replace(ASYNC, `resultStr = await (typeof Convex.asyncSyscallWith === "function" ? Convex.asyncSyscallWith(op, arg) : Convex.asyncSyscall(op, JSON.stringify(arg)));`)
      // Only where the runtime takes built arguments: its results are its own texts.
      .replace(ASYNC_RESULT, `  const result = JSON.parse(resultStr);\n  if (typeof Convex.asyncSyscallWith === "function") markPlain(resultStr, result);\n  return result;\n}\nexport function performJsSyscall`) + PLAIN
  );
}

const IMPORT = `import { performAsyncSyscall, performSyscall } from "./syscall.js";`;
const WITH_PLAIN = `import { performAsyncSyscall, performSyscall, plainResult } from "./syscall.js";`;

/** Each `[from, to]` replaced once; the module must hold every `from`. */
function replacing(pairs: [string, string][]) {
  return (source: string, file: string): string => {
    for (const [from] of pairs) if (!source.includes(from)) throw changed(file);
    return pairs.reduce((s, [from, to]) => s.replace(from, to), source);
  };
}

function changed(file: string) {
  return new Error(`${file} changed: the function library's syscalls are no longer where syscallPatches.ts expects them`);
}

export const syscallLibraryPatches: Plugin[] = [
  patchedModule("syscall-arguments", /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]syscall\.js$/, patchSyscalls),
  patchedModule(
    "plain-documents-get",
    /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]database_impl\.js$/,
    replacing([
      [IMPORT, WITH_PLAIN],
      ["  return jsonToConvex(syscallJSON);", "  return plainResult(syscallJSON) ? syscallJSON : jsonToConvex(syscallJSON);"],
    ]),
  ),
  patchedModule(
    "plain-documents-query",
    /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]query_impl\.js$/,
    replacing([
      [IMPORT, WITH_PLAIN],
      ["const convexValue = jsonToConvex(value);", "const convexValue = plainResult(value) ? value : jsonToConvex(value);"],
      ["page: page.map((json) => jsonToConvex(json)),", "page: page.map((json) => (plainResult(json) ? json : jsonToConvex(json))),"],
    ]),
  ),
];
