// What the main thread spends per connection to decide and build one transition: N
// connections each holding Q live queries; every round one of each has a new result (a
// message into a big space) and then another comes out as it was (the read marks that
// follow), each flushed the way a wave is; frames are built but not written. Prints µs of CPU per connection, the median of a few batches.
//   node bench/backend/transitions.mjs [--members 500] [--queries 15] [--rounds 400]
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import { arg, instantConnection, treeModules } from "./treeModules.mjs";

const members = Number(arg("--members", 500));
const queries = Number(arg("--queries", 15));
const rounds = Number(arg("--rounds", 400));

const mods = await treeModules(["sync/updates", "sync/liveQueries", "sync/session", "sync/wire"]);
const { Updates } = mods["sync/updates"];
const { LiveQueries } = mods["sync/liveQueries"];
const { Session, QueryRef } = mods["sync/session"];
const { queryResultText } = mods["sync/wire"];

let latest = 1n;
const live = new LiveQueries({ pool: { runThen() {}, run: () => new Promise(() => {}) }, latest: () => latest, fieldsOf: () => [], onNews() {} });
const updates = new Updates(live, () => latest, () => {});
const { ws, socket, host } = instantConnection(updates);
const result = (text) => queryResultText({ ok: true, json: text }, "null");
const sessions = [];
for (let m = 0; m < members; m++) {
  const session = new Session(ws, socket, host);
  for (let q = 0; q < queries; q++) {
    const ref = new QueryRef(session, q);
    const { resultText, modification } = result(`{"q":${q},"m":${m},"v":0}`);
    ref.sub = { resultText, modification, ts: 1n, staleAt: null };
    ref.lastSent = resultText;
    session.queries.set(q, ref);
  }
  sessions.push(session);
}
const batches = [];
const BATCH = 20;
let cpu = 0;
/** One wave: each connection hears of one of its queries (as the live queries tell it), then all are flushed. */
function wave(news) {
  for (const [m, session] of sessions.entries()) {
    const ref = news(session, m);
    // As the live queries tell a connection (where this tree says it may need a flush).
    if (session.noteNews?.(ref) ?? true) updates.markPending(session);
  }
  const start = process.cpuUsage();
  // A flush serves connections for a slice of time; the rest come at the next ones.
  do updates.flush();
  while (updates.pending.size);
  const used = process.cpuUsage(start);
  return used.user + used.system;
}
for (let round = 1; round <= rounds; round++) {
  latest = BigInt(round + 1);
  const q = round % queries;
  // A message: each member's page has it.
  cpu += wave((session, m) => {
    const ref = session.queries.get(q);
    Object.assign(ref.sub, result(`{"q":${q},"m":${m},"v":${round}}`), { ts: latest });
    return ref;
  });
  // Its read marks: another query of each came out as it was, and is good up to now.
  cpu += wave((session) => {
    const ref = session.queries.get((q + 1) % queries);
    ref.sub.ts = latest;
    return ref;
  });
  if (round % BATCH === 0) {
    batches.push(cpu / BATCH / members / 2);
    cpu = 0;
  }
  await new Promise((resolve) => setImmediate(resolve));
}
const warm = batches.slice(Math.floor(batches.length / 4)).sort((a, b) => a - b);
console.log(`${members} connections of ${queries} live queries, ${rounds} rounds of one new result each and one unchanged: ${warm[warm.length >> 1].toFixed(2)} µs CPU per connection and wave (median of ${warm.length} batches); load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
process.exit(0);
