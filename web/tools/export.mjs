// The static export that make builds and the desktop host embeds, built only when something it
// is made from changed since the last build: a source file, the lock file, or a public build
// setting such as the backend's address. A second `make run` then reuses the export as it is,
// and the host, seeing the same files, does not embed them again.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { nextBuild } from "./next-build.mjs";

const WEB_DIR = join(dirname(fileURLToPath(import.meta.url)), "..");

// Folders and files beside the sources that never end up in the export, and what builds and
// tests write there. The host's staleness check (host/tools/bundlegen) skips the same ones,
// except `tools`, which builds the export.
const SKIP_DIRS = new Set(["node_modules", "tests", "test", "e2e", "__tests__", "cache", "test-results"]);
function skipped(name) {
  return name.startsWith(".") || SKIP_DIRS.has(name) || name.includes(".test.") || name.includes(".spec.") ||
    name.endsWith(".tsbuildinfo") || name === "next-env.d.ts" || name === "out" || name.startsWith("out-");
}

/** The source file changed last under `dir`, or null when there is none. */
export function newestSource(dir) {
  let newest = null;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (skipped(entry.name)) continue;
    const path = join(dir, entry.name);
    const found = entry.isDirectory() ? newestSource(path) : entry.isFile() ? { path, mtimeMs: statSync(path).mtimeMs } : null;
    if (found && (!newest || found.mtimeMs > newest.mtimeMs)) newest = found;
  }
  return newest;
}

/** What the export is built from besides its sources: the public settings and the lock file. */
export function exportInputs(webDir, env) {
  const settings = Object.fromEntries(
    Object.keys(env).filter((k) => k.startsWith("NEXT_PUBLIC_")).sort().map((k) => [k, env[k]]),
  );
  const lock = createHash("sha256").update(readFileSync(join(webDir, "package-lock.json"))).digest("hex");
  return { settings, lock };
}

const stampPath = (webDir, distDir) => join(webDir, "node_modules", `.kivo-export-${distDir}.json`);
const pageTime = (webDir, distDir) => statSync(join(webDir, distDir, "index.html")).mtimeMs;

/** Why the export in `distDir` must be built again, or null when it is current. */
export function staleReason(webDir, distDir, env) {
  if (!existsSync(join(webDir, distDir, "index.html"))) return "no export yet";
  let stamp;
  try {
    stamp = JSON.parse(readFileSync(stampPath(webDir, distDir), "utf8"));
  } catch {
    return "no record of the last build";
  }
  // Someone else built into the folder since (a hand-run `next build`).
  if (stamp.page !== pageTime(webDir, distDir)) return "the export changed since it was recorded";
  const inputs = exportInputs(webDir, env);
  if (stamp.inputs?.lock !== inputs.lock) return "the lock file changed";
  if (JSON.stringify(stamp.inputs?.settings) !== JSON.stringify(inputs.settings)) return "the build settings changed";
  const newest = newestSource(webDir);
  if (newest && newest.mtimeMs > stamp.builtFrom) return `${newest.path.slice(webDir.length + 1)} changed`;
  return null;
}

/** Records a build that started at `builtFrom` (epoch ms): later edits make it stale. */
export function recordBuild(webDir, distDir, env, builtFrom) {
  mkdirSync(join(webDir, "node_modules"), { recursive: true });
  const stamp = { builtFrom, page: pageTime(webDir, distDir), inputs: exportInputs(webDir, env) };
  writeFileSync(stampPath(webDir, distDir), JSON.stringify(stamp, null, 2));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const distDir = process.env.KIVO_DIST_DIR || "out";
  const backend = process.env.NEXT_PUBLIC_CONVEX_URL;
  const reason = staleReason(WEB_DIR, distDir, process.env);
  if (reason === null) {
    console.log(`web export in web/${distDir} is current (backend ${backend})`);
  } else {
    // Whole milliseconds: a file written during the build may share the start's millisecond.
    const started = Math.floor(Date.now());
    try {
      nextBuild();
    } catch (error) {
      console.error(error.message);
      process.exit(1);
    }
    recordBuild(WEB_DIR, distDir, process.env, started);
    console.log(`web export ready in web/${distDir} (backend ${backend}; built because ${reason})`);
  }
}
