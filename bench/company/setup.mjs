// Opening the kept company for a bench run: a copy of its data folder (each run starts
// from the company as built, not from what the last run sent), the backend on it, and
// the client processes.
import os from "node:os";
import path from "node:path";
import { fork } from "node:child_process";
import { mkdirSync, cpSync, rmSync, existsSync, readdirSync, readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { root } from "./wire.mjs";
import { prepare, saveTokens } from "./prepare.mjs";

const { startBackend } = await import(pathToFileURL(path.join(root, "backend", "testing", "startBackend.mjs")).href);
export const log = (line) => process.stderr.write(line + "\n");

export const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};

/** The smallest company kept in the temporary folder with at least `size` people, or where to build one. */
function keptFolder(size) {
  return keptCompany(size) ?? path.join(os.tmpdir(), `kivo-company-${size}`);
}

/** The folder of the smallest company kept, built to the end, with at least `size` people; null if none is. */
export function keptCompany(size) {
  const dir = os.tmpdir();
  const sizes = readdirSync(dir)
    .map((name) => /^kivo-company-(\d+)$/.exec(name)?.[1])
    .filter((n) => n !== undefined && Number(n) >= size)
    .map(Number)
    .sort((a, b) => a - b);
  for (const n of sizes) {
    const folder = path.join(dir, `kivo-company-${n}`);
    try {
      if (JSON.parse(readFileSync(path.join(folder, "company.json"), "utf8")).people.length >= size) return folder;
    } catch {
      // Not built to the end: built again by the next bench that needs it.
    }
  }
  return null;
}

/**
 * The company of `size` people (built once, kept in `--data` or a temporary folder; a
 * larger one kept before serves as well: its first `size` people) on a backend of its
 * own, with `--workers` query workers when given.
 */
export async function openCompany(size) {
  const kept = arg("--data", keptFolder(size));
  mkdirSync(kept, { recursive: true });
  // A copy per run: runs of other developers may be reading the same kept company.
  const dataDir = `${kept}-run-${process.pid}`;
  const built = existsSync(path.join(kept, "company.json"));
  rmSync(dataDir, { recursive: true, force: true });
  let company;
  if (!built) {
    log(`building a company of ${size} (once; kept in ${kept})`);
    const builder = await startBackend({ dataDir: kept, timeoutMs: 120_000 });
    company = await prepare(builder.url, kept, size, log);
    await builder.stop();
  }
  cpSync(kept, dataDir, { recursive: true });
  const workers = arg("--workers", null);
  const cores = arg("--backend-cores", null);
  const prefix = [...(cores ? ["taskset", "-c", cores] : []), ...profiled()];
  // --timeline FILE: the backend writes when each step of each update happened there, the clients when they saw each message beside it.
  const timeline = arg("--timeline", null);
  if (timeline) for (const f of [timeline, `${timeline}.seen`]) rmSync(f, { force: true });
  const env = { ...(workers ? { KIVO_QUERY_WORKERS: workers } : {}), ...(timeline ? { KIVO_TIMELINE: timeline } : {}) };
  const backend = await startBackend({ dataDir, timeoutMs: 120_000, prefix, env });
  company ??= await prepare(backend.url, kept, size, log);
  const procs = [];
  const ask = (p, msg, answer) =>
    new Promise((resolve) => {
      const on = (m) => {
        if (m.type !== answer) return;
        p.off("message", on);
        resolve(m);
      };
      p.on("message", on);
      p.send(msg);
    });
  return {
    backend,
    company,
    ask,
    health: async () => (await fetch(`${backend.url}/health`)).json(),
    clients(k) {
      const env = timeline ? { ...process.env, KIVO_TIMELINE: `${timeline}.seen` } : process.env;
      for (let i = 0; i < k; i++) procs.push(fork(fileURLToPath(new URL("./members.mjs", import.meta.url)), [], { stdio: ["ignore", "inherit", "inherit", "ipc"], env }));
      return procs;
    },
    async close() {
      const stopped = await Promise.all(procs.map((p) => ask(p, { type: "stop" }, "stopped")));
      saveTokens(kept, company, stopped.flatMap((s) => s.tokens));
      await backend.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** KIVO_BENCH_PROFILE=DIR: the backend's threads write CPU profiles there. */
function profiled() {
  const dir = process.env.KIVO_BENCH_PROFILE;
  return dir ? ["sh", "-c", `shift; exec "$0" --cpu-prof --cpu-prof-dir=${dir} "$@"`, process.execPath] : [];
}

/** A member as the client processes take it: where they look and whether the window is shown. */
export function memberPlan(company, i, openSpaceId, visible) {
  const p = company.people[i];
  return { index: i, email: p.email, password: p.password, refreshToken: p.refreshToken, companyId: p.companyId, openSpaceId, visible };
}

/** Runs per message by what sent them (the backend's `byCause`), each with its three busiest functions. */
export function byCause(before = {}, after = {}, sent) {
  const per = (n) => (n / Math.max(1, sent)).toFixed(1);
  const out = [];
  for (const [cause, fns] of Object.entries(after)) {
    const runs = Object.entries(fns).map(([f, n]) => [f, n - (before[cause]?.[f] ?? 0)]).filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]);
    const total = runs.reduce((sum, [, n]) => sum + n, 0);
    if (total) out.push(`${cause} ${per(total)} (${runs.slice(0, 3).map(([f, n]) => `${f} ${per(n)}`).join(", ")})`);
  }
  return out.join("; ") || "-";
}
