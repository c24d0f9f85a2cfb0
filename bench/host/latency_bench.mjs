// How long app-origin requests take from the sign-in page as users get it, against the same
// with animations off. The page times its own fetches (bench_page.js) in the probe build
// around the real export.
//   node latency_bench.mjs <build dir>
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { privateDisplay, median } from "./display.mjs";

const build = process.argv[2];
const exe = join(build, "bench", "kivo-bench-latency");
if (!existsSync(exe)) {
  console.log("app-origin latency: skipped (no web/out export was embedded; run `make web-export`)");
  process.exit(0);
}
const RUNS = 3;
const screen = await privateDisplay(join(build, "tests", "xtool"));
// The loopback comparison: a server on the port latency_page.js asks (skipped when it is taken).
const loopback = createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/plain", "Access-Control-Allow-Origin": "*" });
  res.end(req.url === "/task" ? JSON.stringify({ task: "latency" }) : "kivo");
});
await new Promise((resolve) => { loopback.once("error", resolve); loopback.listen(47381, "127.0.0.1", resolve); });

function once(extraEnv) {
  return new Promise((resolve, reject) => {
    const env = { ...screen.env, ...extraEnv };
    const child = spawn(exe, [], { env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    const timer = setTimeout(() => { child.kill("SIGKILL"); reject(new Error("no report from the page in 90 s")); }, 90000);
    child.stdout.on("data", (d) => {
      out += d;
      // The page first says which task it took; the figures (or its failure) come after.
      const line = out.split("\n").find((l) => l.startsWith("probe: ") && /^probe: \{"(files|reducedMotion|error)"/.test(l));
      if (!line) return;
      clearTimeout(timer);
      screen.x(env, "close", "Kivo");
      child.on("exit", () => resolve(JSON.parse(line.slice("probe: ".length))));
      setTimeout(() => child.kill("SIGKILL"), 10000);
    });
  });
}

async function row(label, extraEnv) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await once(extraEnv));
  const failed = runs.find((r) => r.error);
  if (failed) throw new Error(failed.error);
  const pick = (kind, f) => median(runs.map((r) => r.files[kind][f]));
  const fps = median(runs.map((r) => r.framesPerSecond));
  console.log(`\n${label} (page frames ${fps.toFixed(0)}/s, reduced motion ${runs[0].reducedMotion})`);
  for (const kind of ["small", "large", "data", "loopback"]) {
    const f = runs[0].files[kind];
    if (!f || runs.some((r) => !r.files[kind])) {
      console.log(`  ${kind.padEnd(8)} skipped (nothing answered)`);
      continue;
    }
    console.log(`  ${kind.padEnd(8)} ${f.path} (${(f.bytes / 1024).toFixed(0)} KiB): median ${pick(kind, "median").toFixed(1)} ms, ` +
      `p90 ${pick(kind, "p90").toFixed(1)} ms, max ${pick(kind, "max").toFixed(1)} ms`);
  }
  return pick("small", "median");
}

try {
  console.log(`app-origin requests from the sign-in page, ${RUNS} runs each; load average ` +
    readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" "));
  const moving = await row("as users get it", {});
  await row("with animations off in GTK's settings", screen.stillEnv);
  console.log(`\n  headline: app-origin request median ${moving.toFixed(1)} ms (goal: a few ms)`);
} finally {
  loopback.close();
  screen.stop();
}
