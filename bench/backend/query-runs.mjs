// What one live-query run costs a query worker, without the pool or the sockets: the
// worker's own modules on a copy of the kept company's store, every member of its
// commons running `messages:list` and `spaces:mine` the way a wave after a message runs
// them (the space's shared parts forgotten first, so one run computes them and the others
// take them; each member's own parts kept from the run before). The commons is first
// given a page of --messages messages from --authors members, some with reactions, through
// the real backend, and those members are here. Prints µs per run of each function (the
// median run's and the mean, each the median of the waves'), and the wave's time; then what
// computing a loop's or a duet's parts afresh costs (what a read mark there sets off).
//   node bench/backend/query-runs.mjs [--members 500] [--waves 30] [--size 500] [--messages 200] [--authors 12] [--profile FILE]
// --profile FILE: a CPU profile of the waves alone (summarise it with profile.mjs).
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import path from "node:path";
import { AsyncLocalStorage } from "node:async_hooks";
import { Session } from "node:inspector/promises";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { arg, treeModules } from "./treeModules.mjs";
import { pct } from "./measure.mjs";
import { client, b64, root } from "../company/wire.mjs";
import { keptCompany } from "../company/setup.mjs";
import { randomBytes } from "node:crypto";

const members = Number(arg("--members", 500));
const waves = Number(arg("--waves", 30));
const size = Number(arg("--size", 500));
const profileFile = arg("--profile", null);
const messages = Number(arg("--messages", 200));
const authors = Number(arg("--authors", 12));
const keptDir = keptCompany(size);
if (keptDir === null) throw new Error(`no kept company of ${size}: run bench/company/space.mjs --size ${size} once`);
const company = JSON.parse(readFileSync(path.join(keptDir, "company.json"), "utf8"));
const commons = company.spaces.find((s) => s.kind === "commons" && s.members.length >= members);
if (!commons) throw new Error(`no commons of ${members} members`);

const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-query-runs-"));
cpSync(keptDir, dir, { recursive: true });
await fill();

/** The commons' page: messages from `authors` members in turn, every fifth with a reaction or two. */
async function fill() {
  const { startBackend } = await import(path.join(import.meta.dirname, "..", "..", "backend", "testing", "startBackend.mjs"));
  const backend = await startBackend({ dataDir: dir, timeoutMs: 120_000 });
  const senders = [];
  try {
    // Spread among the members, as the runs of a wave meet them.
    const every = Math.max(1, Math.floor(members / authors));
    for (const i of commons.members.filter((_, k) => k % every === 0).slice(0, authors)) {
      const p = company.people[i];
      const c = client(backend.url, i);
      const { tokens } = await c.action("auth:signIn", { provider: "password", params: { email: p.email, password: p.password, flow: "signIn" } });
      c.setAuth(async () => tokens.token);
      // Each of them is here, as those who write mostly are.
      await c.mutation("presence:heartbeat", { spaceId: commons.spaceId });
      senders.push(c);
    }
    const box = () => ({ v: 1, iv: b64(randomBytes(12)), ct: b64(randomBytes(60)) });
    for (let k = 0; k < messages; k++) {
      const id = await senders[k % senders.length].mutation("messages:send", { spaceId: commons.spaceId, enc: box(), mentionHandles: [] });
      if (k % 5 === 0) for (const c of senders.slice(0, 1 + (k % 3))) await c.mutation("messages:react", { messageId: id, emoji: "👍" });
    }
  } finally {
    await Promise.all(senders.map((c) => c.close()));
    await backend.stop();
  }
}
// The worker's own context for the running function, where the tree has one.
const ownContext = existsSync(path.join(root, "backend", "src", "runtime", "promiseContext.ts"));
const m = await treeModules([
  ...(ownContext ? ["runtime/promiseContext"] : []),
  "reader",
  "functions",
  "runtime/invoke",
  "runtime/sandbox",
  "runtime/syscalls",
  "runtime/documents",
  "runtime/files",
  "runtime/jobs",
  "runtime/exec",
  "runtime/sharedResults",
  "runtime/callMemo",
  "runtime/pieceTexts",
  "runtime/partLists",
]);

// The worker's set-up (queryWorker.ts), on this thread.
const reader = new m.reader.SnapshotReader(path.join(dir, "kivo.sqlite3"));
const store = reader;
const functions = await m.functions.Functions.load(path.join(root, "web", "convex"), path.join(dir, "bundle"));
const als = ownContext ? m["runtime/promiseContext"].promiseContext() : new AsyncLocalStorage();
const sharing = new m["runtime/sharedResults"].SharedResults();
const invoker = new m["runtime/invoke"].Invoker({ store, functions, als, log: () => {}, sharing });
const documents = new m["runtime/documents"].Documents(store, functions);
const noWrites = {};
const files = new m["runtime/files"].Files({ store, writes: noWrites, documents, dir, apiUrl: "http://127.0.0.1:1", secret: Buffer.alloc(32) });
const notHere = async () => {
  throw new Error("not here");
};
m["runtime/sandbox"].installSandbox(
  als,
  new m["runtime/syscalls"].Syscalls({ store, invoker, documents, files, jobs: new m["runtime/jobs"].Jobs(store, functions, noWrites), calls: { query: notHere, mutation: notHere, action: notHere } }),
);
const pieces = new m["runtime/pieceTexts"].PieceNumbers();
const parts = new m["runtime/partLists"].PartNumbers();

const who = commons.members.slice(0, members).map((i) => company.people[i]);
const identity = (p) => ({ subject: p.userId, tokenIdentifier: `bench|${p.userId}`, issuer: "bench" });
const queries = who.flatMap((p) => [
  { path: "messages:list", args: { spaceId: commons.spaceId }, identity: identity(p), memo: null },
  { path: "spaces:mine", args: { companyId: p.companyId }, identity: identity(p), memo: null },
]);

/** One run as the worker's `runOne` makes it: its result text, its reads and its parts. */
async function runOne(q) {
  const exec = m["runtime/exec"].newExec("query", q.path, q.identity, null);
  exec.shared = [];
  exec.calls = q.memo ?? new m["runtime/callMemo"].CallMemo();
  const text = (exec.text = pieces.run());
  const json = await invoker.call(exec, q.path, q.args, false, true);
  q.memo = exec.calls.next();
  if (exec.shared.length) parts.list(exec.shared);
  pieces.news();
  return text.pieced ?? json;
}

// The space's parts a message changes: they are computed again by the wave's first run.
const spaceParts = [
  ["messages:page", { spaceId: commons.spaceId }],
  ["spaces:recent", { spaceId: commons.spaceId }],
].map(([p, a]) => m["runtime/sharedResults"].sharedKey(p, a));

async function wave() {
  const ts = reader.begin();
  sharing.snapshot = ts;
  sharing.forget(spaceParts);
  const us = { "messages:list": [], "spaces:mine": [] };
  const began = performance.now();
  try {
    for (const q of queries) {
      const t0 = performance.now();
      await runOne(q);
      us[q.path].push((performance.now() - t0) * 1000);
    }
  } finally {
    reader.end();
  }
  return { us, ms: performance.now() - began };
}

const first = await wave();
const pageLength = JSON.parse((await (async () => {
  reader.begin();
  try {
    const exec = m["runtime/exec"].newExec("query", "messages:list", queries[0].identity, null);
    exec.shared = [];
    return await invoker.call(exec, "messages:list", queries[0].args, false, true);
  } finally {
    reader.end();
  }
})())).length;
for (let i = 0; i < 3; i++) await wave();
const session = profileFile ? new Session() : null;
if (session) {
  session.connect();
  await session.post("Profiler.enable");
  await session.post("Profiler.setSamplingInterval", { interval: 100 });
  await session.post("Profiler.start");
}
const perRun = { "messages:list": [], "spaces:mine": [] };
const meanRun = { "messages:list": [], "spaces:mine": [] };
const waveMs = [];
for (let i = 0; i < waves; i++) {
  const w = await wave();
  waveMs.push(w.ms);
  // The middle run of each function: the first computes the space's parts.
  for (const [f, list] of Object.entries(w.us)) {
    const rest = list.slice(1);
    perRun[f].push(rest.sort((a, b) => a - b)[rest.length >> 1]);
    meanRun[f].push(rest.reduce((a, b) => a + b, 0) / rest.length);
  }
}
if (session) {
  const { profile } = await session.post("Profiler.stop");
  writeFileSync(profileFile, JSON.stringify(profile));
  session.disconnect();
}
const sorted = (xs) => xs.slice().sort((a, b) => a - b);
console.log(`${members} members of a commons, a page of ${pageLength} messages by ${authors} members, ${waves} waves (first wave ${first.ms.toFixed(0)} ms); load ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
for (const [f, xs] of Object.entries(perRun)) console.log(`${f}: µs per run: median ${pct(sorted(xs), 50).toFixed(0)}, mean ${pct(sorted(meanRun[f]), 50).toFixed(0)} (each the median of the waves')`);
console.log(`wave of ${queries.length} runs: p50 ${pct(sorted(waveMs), 50).toFixed(0)} ms, min ${sorted(waveMs)[0].toFixed(0)} ms`);
await priceSpaceParts();
rmSync(dir, { recursive: true, force: true });

/**
 * What a read mark in a loop or a duet makes a worker compute again: the space's view of
 * everyone's marks, and who holds its keys. Each is computed afresh, once per space.
 */
async function priceSpaceParts() {
  const spaces = [...company.spaces.filter((s) => s.kind === "loop"), ...company.spaces.filter((s) => s.kind === "duet").slice(0, 200)];
  const us = { "spaces:view": [], "keys:spaceMembers": [] };
  for (let round = 0; round < 3; round++) {
    const ts = reader.begin();
    sharing.snapshot = ts;
    try {
      for (const s of spaces) {
        for (const f of Object.keys(us)) {
          const exec = m["runtime/exec"].newExec("query", f, null, null);
          const t0 = performance.now();
          await invoker.call(exec, f, { spaceId: s.spaceId }, true, true);
          if (round > 0) us[f].push((performance.now() - t0) * 1000);
        }
      }
    } finally {
      reader.end();
    }
  }
  const loops = spaces.filter((s) => s.kind === "loop").length;
  console.log(`a loop's or duet's parts computed afresh (${loops} loops, ${spaces.length - loops} duets), µs median/mean: ${Object.entries(us).map(([f, xs]) => `${f} ${pct(sorted(xs), 50).toFixed(0)}/${(xs.reduce((a, b) => a + b, 0) / xs.length).toFixed(0)}`).join(", ")}`);
}
