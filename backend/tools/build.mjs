// Bundles src/ into dist/main.js (and the worker it starts, dist/frameWorker.js);
// skipped when nothing changed since the last build.
import { build } from "esbuild";
import { readdirSync, statSync, existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const out = path.join(root, "dist", "main.js");
const newest = (dir) =>
  Math.max(0, ...readdirSync(dir).map((f) => {
    const full = path.join(dir, f);
    return statSync(full).isDirectory() ? newest(full) : statSync(full).mtimeMs;
  }));
const inputs = Math.max(newest(path.join(root, "src")), statSync(path.join(root, "package-lock.json")).mtimeMs);
if (existsSync(out) && existsSync(path.join(root, "dist", "frameWorker.js")) && statSync(out).mtimeMs >= inputs && !process.argv.includes("--force")) process.exit(0);
await build({
  entryPoints: [path.join(root, "src", "main.ts"), path.join(root, "src", "input", "frameWorker.ts")],
  outdir: path.join(root, "dist"),
  // Side by side, as `new URL("./frameWorker.js", import.meta.url)` expects.
  entryNames: "[name]",
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  packages: "external",
  sourcemap: true,
  logLevel: "warning",
});
console.log("backend built: dist/main.js");
