// Entry point: node backend/dist/main.js --port <N> --data <DIR> [--functions <DIR>] [--allow-origin <ORIGIN>]...
import path from "node:path";
import os from "node:os";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { Store } from "./storage.js";
import { Functions } from "./functions.js";
import { Runtime } from "./runtime.js";
import { SyncServer } from "./sync.js";
import { QueryPool } from "./runtime/queryPool.js";
import { queryWorkers } from "./runtime/workerCount.js";
import type { WorkerData } from "./runtime/queryWorker.js";
import { Scheduler, SCHEDULER_INDEX } from "./scheduler.js";
import { TokenVerifier, loadEnvironment } from "./auth.js";
import { createHttpServer, SITE_PREFIX } from "./server.js";
import { RESEND_RETENTION_MS } from "./resends.js";
import { Origins, ORIGINS_ENV } from "./http/origins.js";
import { removeUnfinishedUploads } from "./http/files.js";
import { droppedCommits } from "./walCheck.js";
import { thrownStack } from "./failures.js";

/** A live query running longer than this is stopped with its worker. */
const QUERY_TIMEOUT_MS = 60_000;

/**
 * Live queries that wait behind the others while workers are busy: the rail sums up
 * every space of a member and may follow the open conversation by a moment, which is
 * what the member watches. Past the bound it goes first, so a busy server still
 * updates it. KIVO_TRAIL_MS sets the bound ("off": no query trails), for the benches.
 */
const TRAILING_QUERIES = ["spaces:mine"];
const TRAIL_MS = 200;

function trailing(setting = process.env.KIVO_TRAIL_MS) {
  if (setting === "off") return undefined;
  const boundMs = setting ? Number(setting) : TRAIL_MS;
  if (!Number.isFinite(boundMs) || boundMs < 0) throw new Error(`KIVO_TRAIL_MS must be a number of milliseconds or "off", not ${setting}`);
  return { functions: TRAILING_QUERIES, boundMs };
}

type Options = { port: number; host: string; data: string; functions: string; origins: string[] };

function usage(message: string): never {
  process.stderr.write(`${message}\nusage: node backend/dist/main.js [--port N] [--data DIR] [--functions DIR] [--allow-origin ORIGIN]...\n`);
  process.exit(2);
}

function parseArgs(argv: string[]): Options {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const dataHome = process.env.XDG_DATA_HOME || path.join(os.homedir(), ".local", "share");
  const opts: Options = {
    port: 3210,
    host: "127.0.0.1",
    data: path.join(dataHome, "kivo-backend"),
    functions: path.resolve(here, "..", "..", "web", "convex"),
    origins: [],
  };
  for (let i = 0; i < argv.length; i++) {
    const [flag, inline] = argv[i].split("=", 2);
    const value = () => inline ?? argv[++i] ?? usage(`${flag} needs a value`);
    switch (flag) {
      case "--port": {
        const n = Number(value());
        if (!Number.isInteger(n) || n < 0 || n > 65535) usage("--port must be a port number");
        opts.port = n;
        break;
      }
      case "--data":
        opts.data = path.resolve(value());
        break;
      case "--functions":
        opts.functions = path.resolve(value());
        break;
      case "--allow-origin":
        opts.origins.push(value());
        break;
      case "--help":
        return usage("");
      default:
        usage(`unknown option ${flag}`);
    }
  }
  return opts;
}

function log(line: string) {
  process.stderr.write(`${new Date().toISOString()} ${line}\n`);
}

async function main() {
  // Stack traces of failing functions then point into their source files.
  process.setSourceMapsEnabled(true);
  const opts = parseArgs(process.argv.slice(2));
  mkdirSync(opts.data, { recursive: true });
  const dbFile = path.join(opts.data, "kivo.sqlite3");
  const dropped = droppedCommits(dbFile);
  if (dropped) {
    log(`the write-ahead log was damaged (a torn or corrupted write): SQLite's recovery drops the last ${dropped} commit${dropped === 1 ? "" : "s"} in it`);
  }
  const store = new Store(dbFile, {
    onFailure: (e) => {
      // Nothing committed since the last good sync may be reported: see LogSync.
      log(`syncing the database to disk failed, stopping: ${thrownStack(e)}`);
      process.exit(1);
    },
  });
  const env = await loadEnvironment(opts.data);

  let runtime: Runtime | null = null;
  let sync: SyncServer | null = null;
  let verifier: TokenVerifier | null = null;
  let markReady!: () => void;
  const ready = new Promise<void>((resolve) => (markReady = resolve));
  const origins = Origins.from(opts.origins, process.env[ORIGINS_ENV]);
  const { server, wss } = createHttpServer({ runtime: () => runtime, sync: () => sync, verifier: () => verifier, ready, origins, log });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(opts.port, opts.host, () => resolve());
  });
  const port = (server.address() as { port: number }).port;
  const apiUrl = `http://${opts.host}:${port}`;
  const siteUrl = `${apiUrl}${SITE_PREFIX}`;

  // The functions read their environment when their modules load.
  for (const [k, v] of Object.entries(env)) if (!k.startsWith("KIVO_")) process.env[k] = v;
  process.env.CONVEX_CLOUD_URL = apiUrl;
  process.env.CONVEX_SITE_URL = siteUrl;
  process.env.SITE_URL ??= env.SITE_URL ?? apiUrl;

  const functions = await Functions.load(opts.functions, path.join(opts.data, "bundle"));
  const schema = functions.schema;
  store.applySchema([
    ...(schema?.tables ?? []),
    { tableName: "_scheduled_functions", indexes: [SCHEDULER_INDEX] },
    { tableName: "_storage", indexes: [] },
  ]);
  store.pruneApplied(RESEND_RETENTION_MS);

  const unfinished = removeUnfinishedUploads(path.join(opts.data, "files"));
  if (unfinished) log(`removed ${unfinished} unfinished upload${unfinished === 1 ? "" : "s"} left by an earlier run`);

  let scheduler: Scheduler | null = null;
  const rt = new Runtime({
    store,
    functions,
    filesDir: path.join(opts.data, "files"),
    apiUrl,
    secret: Buffer.from(env.KIVO_UPLOAD_SECRET, "base64url"),
    onCommit: (ts, writes) => {
      sync?.onCommit(ts, writes);
      scheduler?.onCommit(writes);
    },
    // Connections whose queries the group did not touch hear of it in the same turn as the replies.
    afterGroup: async () => sync?.flushOwed(),
    writerScript: new URL("./writerThread.js", import.meta.url),
    log,
  });
  verifier = new TokenVerifier(() => functions.authProviders, siteUrl, env.JWKS);
  const pool = new QueryPool({
    size: queryWorkers(os.availableParallelism(), process.env.KIVO_QUERY_WORKERS),
    script: new URL("./queryWorker.js", import.meta.url),
    workerData: {
      dbFile: store.file,
      bundleFile: functions.bundleFile,
      filesDir: path.join(opts.data, "files"),
      apiUrl,
      secret: Buffer.from(env.KIVO_UPLOAD_SECRET, "base64url"),
    } satisfies Omit<WorkerData, "control">,
    timeoutMs: QUERY_TIMEOUT_MS,
    trailing: trailing(),
    log,
  });
  sync = new SyncServer(rt, () => verifier, log, pool);
  await pool.ready();
  scheduler = new Scheduler(rt, log);
  await scheduler.start();
  runtime = rt;
  markReady();

  let stopping = false;
  const stop = async (signal: string) => {
    if (stopping) return;
    stopping = true;
    log(`${signal}: shutting down`);
    server.close();
    sync?.close();
    wss.close();
    await scheduler?.stop();
    await pool.close();
    functions.dispose();
    rt.resends.stop();
    // Let the transaction in progress finish and reach the disk, then close the database
    // (the writer thread's connection first: the last to close removes the log).
    await rt.close();
    await store.settled();
    store.close();
    process.exit(0);
  };
  process.on("SIGTERM", () => void stop("SIGTERM"));
  process.on("SIGINT", () => void stop("SIGINT"));

  process.stdout.write(`kivo backend listening on ${apiUrl}\n`);
}

main().catch((e) => {
  log(`failed to start: ${thrownStack(e)}`);
  process.exit(1);
});
