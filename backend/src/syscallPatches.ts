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
const ASYNC_HEAD = "export async function performAsyncSyscall(op, arg) {";
const ASYNC_RESULT = "  return JSON.parse(resultStr);\n}\nexport function performJsSyscall";

/**
 * A result read as documents is converted by `convert` (given by the caller) only where
 * its text holds a `"$` (a key of an encoded value: bytes, integers, special floats) or
 * a `__proto__` key: elsewhere converting makes an equal copy of what was just parsed.
 */
const PLAIN = `
function plainText(text) {
  return !text.includes('"$') && !text.includes('"__proto__"');
}
`;

const patchSyscalls = replacing(
  [
    [SYNC, `const resultStr = typeof Convex.syscallWith === "function" ? Convex.syscallWith(op, arg) : Convex.syscall(op, JSON.stringify(arg));`],
    [ASYNC, `resultStr = await (typeof Convex.asyncSyscallWith === "function" ? Convex.asyncSyscallWith(op, arg) : Convex.asyncSyscall(op, JSON.stringify(arg)));`],
    [ASYNC_HEAD, "export async function performAsyncSyscall(op, arg, convert) {"],
    [ASYNC_RESULT, `  const result = JSON.parse(resultStr);\n  return convert === undefined || plainText(resultStr) ? result : convert(result);\n}\nexport function performJsSyscall`],
  ],
  PLAIN,
);

/** Each `[from, to]` replaced once, and `added` put at the end; the module must hold every `from`. */
function replacing(pairs: [string, string][], added = "") {
  return (source: string, file: string): string => {
    for (const [from] of pairs) if (!source.includes(from)) throw changed(file);
    return pairs.reduce((s, [from, to]) => s.replace(from, to), source) + added;
  };
}

function changed(file: string) {
  return new Error(`${file} changed: the function library's syscalls are no longer where syscallPatches.ts expects them`);
}

const NEXT_CALL = `performAsyncSyscall("1.0/queryStreamNext", {\n      queryId\n    });`;
const PAGE_CALL = "      version\n    });\n    return {\n      page: page.map((json) => jsonToConvex(json)),";
const CONVERTERS = `
const convertNext = (r) => ({ ...r, value: jsonToConvex(r.value) });
const convertPage = (r) => ({ ...r, page: r.page.map((json) => jsonToConvex(json)) });
`;

export const syscallLibraryPatches: Plugin[] = [
  patchedModule("syscall-arguments", /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]syscall\.js$/, patchSyscalls),
  patchedModule(
    "plain-documents-get",
    /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]database_impl\.js$/,
    replacing([[`const syscallJSON = await performAsyncSyscall("1.0/get", args);\n  return jsonToConvex(syscallJSON);`, `return await performAsyncSyscall("1.0/get", args, jsonToConvex);`]]),
  ),
  patchedModule(
    "plain-documents-query",
    /[\\/]convex[\\/]dist[\\/]esm[\\/]server[\\/]impl[\\/]query_impl\.js$/,
    replacing(
      [
        [NEXT_CALL, NEXT_CALL.replace("});", "}, convertNext);")],
        ["const convexValue = jsonToConvex(value);", "const convexValue = value;"],
        [PAGE_CALL, "      version\n    }, convertPage);\n    return {\n      page,"],
      ],
      CONVERTERS,
    ),
  ),
];
