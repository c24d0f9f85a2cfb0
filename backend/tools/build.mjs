// Bundles src/ into dist/main.js and the threads it starts (dist/frameWorker.js,
// dist/queryWorker.js, dist/writerThread.js); skipped when nothing changed since the last build.
import { build } from "esbuild";
import { readdirSync, statSync, existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const newest = (dir) =>
  Math.max(0, ...readdirSync(dir).map((f) => {
    const full = path.join(dir, f);
    return statSync(full).isDirectory() ? newest(full) : statSync(full).mtimeMs;
  }));
const inputs = Math.max(newest(path.join(root, "src")), statSync(path.join(root, "package-lock.json")).mtimeMs);
const entries = {
  main: path.join(root, "src", "main.ts"),
  frameWorker: path.join(root, "src", "input", "frameWorker.ts"),
  queryWorker: path.join(root, "src", "runtime", "queryWorker.ts"),
  writerThread: path.join(root, "src", "runtime", "writerThread.ts"),
};
const outputs = Object.keys(entries).map((name) => path.join(root, "dist", `${name}.js`));
if (outputs.every((f) => existsSync(f) && statSync(f).mtimeMs >= inputs) && !process.argv.includes("--force")) process.exit(0);
await build({
  // Side by side, as `new URL("./<name>.js", import.meta.url)` expects.
  entryPoints: entries,
  outdir: path.join(root, "dist"),
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  packages: "external",
  sourcemap: true,
  logLevel: "warning",
});
console.log(`backend built: ${Object.keys(entries).map((n) => `dist/${n}.js`).join(", ")}`);
