// Runs the browser tests against the real stack. The front end is built once, against a
// stand-in backend address; then the *.test.mjs files here run in parallel workers, each with
// its own backend runtime (and data folder) and its own server of the export, which points the
// export at that backend. Each file's output is printed in one piece when it ends.
//
//   node tests/browser/run.mjs [file.test.mjs ...]     KIVO_BROWSER_WORKERS=N sets the worker count
import { readdirSync, rmSync, statSync } from "node:fs";
import { availableParallelism, loadavg } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startEmojiServer } from "./emojiServer.mjs";
import { nextBuild } from "../../tools/next-build.mjs";
import { runFile, startWorker } from "./worker.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const webDir = join(here, "../..");
// Per run, so that parallel runs never share a build folder.
const distDir = `out-browser-test-${process.pid}`;
// Never reachable: each worker's server swaps it for its own backend's address.
const STAND_IN_BACKEND = "http://kivo-browser-test-backend.invalid";

// Each file drives one to three Chromiums that spend much of their time waiting on the backend
// and on animations: two idle cores per worker keeps them busy without starving their timers,
// which many tests rely on (a machine already busy with other work gets fewer workers).
function workerCount(files) {
  const asked = Number(process.env.KIVO_BROWSER_WORKERS);
  const cores = availableParallelism();
  const idle = Math.max(0, cores - loadavg()[0]);
  const wanted = asked > 0 ? asked : Math.max(1, Math.min(Math.floor(cores / 2), Math.floor(idle / 2)));
  return Math.min(wanted, files.length);
}

const only = process.argv.slice(2);
// Largest first: a long file started last would leave the other workers idle at the end.
const files = (only.length ? only : readdirSync(here).filter((f) => f.endsWith(".test.mjs")))
  .map((f) => join(here, f))
  .sort((a, b) => statSync(b).size - statSync(a).size);

const began = Date.now();
const seconds = (from) => `${Math.round((Date.now() - from) / 1000)}s`;
// The animated-emoji service is a loopback stand-in serving our own files; one serves every worker.
const emoji = await startEmojiServer();
const workers = [];
const results = [];
// Counted before the build, whose own load would otherwise take workers away.
const count = workerCount(files);
const load = `load ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;
try {
  nextBuild({ NEXT_PUBLIC_CONVEX_URL: STAND_IN_BACKEND, NEXT_PUBLIC_EMOJI_ANIMATION_URL: emoji.url, KIVO_DIST_DIR: distDir });
  console.log(`export built in ${seconds(began)}; ${files.length} files on ${count} workers (${load} at the start)`);
  const exportDir = join(webDir, distDir);
  workers.push(...(await Promise.all(Array.from({ length: count }, () => startWorker(exportDir, STAND_IN_BACKEND, emoji.url)))));
  const queue = [...files];
  await Promise.all(workers.map(async (worker, index) => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const result = await runFile(worker, file);
      results.push(result);
      const name = file.slice(here.length + 1);
      console.log(`\n=== ${name}: ${result.code === 0 ? "passed" : "FAILED"} in ${Math.round(result.ms / 1000)}s (worker ${index + 1})`);
      process.stdout.write(result.output);
    }
  }));
} finally {
  await Promise.all(workers.map((worker) => worker.stop()));
  emoji.close();
  rmSync(join(webDir, distDir), { recursive: true, force: true });
}
const failed = results.filter((r) => r.code !== 0).map((r) => r.file.slice(here.length + 1));
console.log(`\nbrowser tests: ${results.length - failed.length} files passed, ${failed.length} failed, ${seconds(began)} in all`);
if (failed.length) console.log(`failed: ${failed.join(", ")}`);
process.exit(failed.length || results.length < files.length ? 1 : 0);
