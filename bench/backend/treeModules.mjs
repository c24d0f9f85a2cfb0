// The backend's own modules for a bench that drives them alone: bundled from this tree's
// sources, or from another tree's (KIVO_BENCH_ROOT=DIR), so that two trees compare on
// the same script; and a connection that takes every frame at once, to drive them with.
import path from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.KIVO_BENCH_ROOT ?? path.join(here, "..", "..");
const req = createRequire(path.join(here, "..", "..", "backend", "package.json"));

/** A command-line option's value, or `fallback`. */
export function arg(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

/** Each of `files` (under backend/src, without ".ts") loaded, by that name. */
export async function treeModules(files) {
  const { build } = req("esbuild");
  // Beside the backend's own packages, which stay outside the bundle (better-sqlite3 is native).
  const out = mkdtempSync(path.join(here, "..", "..", "backend", ".bench-modules-"));
  const src = (f) => path.join(root, "backend", "src", f);
  try {
    await build({ entryPoints: files.map((f) => src(`${f}.ts`)), bundle: true, splitting: true, format: "esm", platform: "node", outdir: out, outbase: src(""), logLevel: "silent", external: ["ws", "better-sqlite3", "esbuild"] });
    const modules = {};
    for (const f of files) modules[f] = await import(pathToFileURL(path.join(out, `${f}.js`)).href);
    return modules;
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/**
 * A connection's socket that takes every frame at once, and the host its session reports
 * to; `wrote` hears of each frame written.
 */
export function instantConnection(updates, wrote = () => {}) {
  const ws = { OPEN: 1, readyState: 1, bufferedAmount: 0, pause() {}, resume() {}, ping() {}, send(_data, _o, done) { (typeof _o === "function" ? _o : done)?.(); } };
  const socket = { cork() {}, uncork() {}, write(_b, done) { wrote(); done?.(); return true; }, once() {} };
  const host = { log() {}, markPending: (s, owed) => updates.markPending(s, owed), caughtUp() {}, drop() {} };
  return { ws, socket, host };
}
