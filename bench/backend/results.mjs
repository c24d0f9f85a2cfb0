// What the main thread spends per query result, from a worker's post to the connection's
// frame, without the workers: N members each hold a page (a pieced text naming the
// page's shared pieces, built on the space's shared page part) and a rail (its own part
// and the space's, a dozen parts in all) among Q live queries. Each round a message
// commit touches every page and rail; the runs are answered as a worker's post is taken
// in (pieced texts turned into bytes, part lists read back by number), and the
// connections are flushed, frames built but not written. Prints µs of CPU per result,
// the median of a few batches. --pieces: the shared pieces a page names (a real page in
// the 500-member commons costs the pool's thread about as much reading as 50 of these).
// --parts: the parts a rail names (a dozen by default; a member of many spaces names a
// few dozen). --workers: the workers whose posts are taken in, each with its own
// numbers for the parts, a member's runs going to another one each round.
//   node bench/backend/results.mjs [--members 500] [--queries 15] [--rounds 60] [--pieces 50] [--parts 12] [--workers 1]
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import { arg, instantConnection, treeModules } from "./treeModules.mjs";

const members = Number(arg("--members", 500));
const queries = Number(arg("--queries", 15));
const rounds = Number(arg("--rounds", 60));
const RAIL_PARTS = Number(arg("--parts", 12));
const WORKERS = Number(arg("--workers", 1));
const PAGE_PIECES = Number(arg("--pieces", 50));

const mods = await treeModules(["sync/updates", "sync/liveQueries", "sync/session", "keys", "runtime/pieceTexts", "runtime/partLists"]);
const { Updates } = mods["sync/updates"];
const { LiveQueries } = mods["sync/liveQueries"];
const { Session, QueryRef } = mods["sync/session"];
const { encodeKey, prefixEnd } = mods.keys;
const { PieceTexts } = mods["runtime/pieceTexts"];
const { PartKeys } = mods["runtime/partLists"];

const FIELDS = { by_space: ["space"] };
const range = (table, index, value) => ({ table, index, lo: encodeKey([value]), hi: prefixEnd(encodeKey([value])) });
const reads = (docs, ranges) => ({ docs: new Set(docs), ranges });
const toWire = (r) => ({ docs: [...r.docs], ranges: r.ranges.map((x) => ({ ...x })) });

let latest = 1n;
const runs = [];
const live = new LiveQueries({ pool: { runThen: (task, from, done) => runs.push({ task, done }) }, latest: () => latest, fieldsOf: (_t, index) => FIELDS[index] ?? [], onNews: (ref) => ref.session.noteNews?.(ref) !== false && updates.markPending(ref.session) });
const updates = new Updates(live, () => latest, () => {});
let frames = 0;
const { ws, socket, host } = instantConnection(updates, () => frames++);

// One worker's end as the pool's thread keeps it: the page's pieces and the parts by number.
const texts = new PieceTexts();
texts.learn({ reset: true, texts: Array.from({ length: PAGE_PIECES }, (_, i) => `{"_id":"m${i}","body":"${"x".repeat(120)}","author":"u${i % 40}"}`) });
// Keys as long as the runtime's: a function's path and arguments.
const partKey = (name) => JSON.stringify(["spaces:part", { spaceId: name.padEnd(32, "x") }, null, null]);
const partNames = ["page:s", "recent:s", ...Array.from({ length: RAIL_PARTS - 2 }, (_, i) => `other:${i}`)].map(partKey);
const ownPart = (m) => partKey(`own:${m}`);
// Each worker's keys come as texts of their own, as posted messages bring them.
const allKeys = [...partNames, ...Array.from({ length: members }, (_, m) => ownPart(m))];
const workers = Array.from({ length: WORKERS }, () => {
  const keys = new PartKeys();
  keys.learn({ ids: new Uint32Array(0), ts: new BigUint64Array(0), reset: true, newKeys: allKeys.map((k) => Buffer.from(k).toString()) });
  return keys;
});
const idOf = new Map(allKeys.map((k, i) => [k, i]));
const spaceReads = reads(["space-s"], [range("messages", "by_space", "s")]);

/** A run's part list as posted: `computed` names the parts this run computed afresh. */
function wireParts(keys, ts, computed) {
  const p = { ids: new Uint32Array(keys.map((k) => idOf.get(k))), ts: new BigUint64Array(keys.map(() => ts)) };
  if (computed.length) p.computed = computed.map((k) => ({ at: keys.indexOf(k), reads: toWire(k === partNames[0] || k === partNames[1] ? spaceReads : reads([`row-${k}`], [])) }));
  return p;
}
const pagePieced = (m, round) => `{"page":[${Array.from({ length: PAGE_PIECES }, (_, i) => `\u0001${i}\u0001`).join(",")}],"mine":${m},"round":${round}}`;

const sessions = [];
for (let m = 0; m < members; m++) {
  const session = new Session(ws, socket, host);
  for (let q = 0; q < queries; q++) {
    const ref = new QueryRef(session, q);
    const kind = q === 0 ? "page" : q === 1 ? "rail" : "other";
    ref.sub = live.subscribe(ref, `f:${kind}`, { m, q }, null, null);
    session.queries.set(q, ref);
  }
  sessions.push(session);
}

/** Answers every run waiting, as a worker's post at `ts` is taken in; returns how many. */
function answer(ts, round, first) {
  const waiting = runs.splice(0);
  for (const { task, done } of waiting) done(resultFor(task, ts, round, first));
  return waiting.length;
}
/** The pages' pieced texts of a round, as a post brings them (made before the clock starts). */
let pieced = [];
function resultFor(task, ts, round, first) {
  const { m, q } = task.args;
  const kind = q === 0 ? "page" : q === 1 ? "rail" : "other";
  // A run that read what the last one read comes without its reads.
  const own = round === 0 ? reads([`member-${m}`], []) : null;
  if (kind === "page") {
    const computed = first.page ? [] : [partNames[0]];
    first.page = true;
    const p = wireParts([partNames[0]], ts, computed);
    return { ts, outcome: { ok: true, json: texts.bytesOf(pieced[m]) }, reads: own, readsKey: `page-${m}`, journal: null, shared: workers[(m + round) % WORKERS].uses(p), usesKey: `p-${round}` };
  }
  if (kind === "rail") {
    const keys = [ownPart(m), ...partNames.slice(1)];
    const computed = first.recent ? [ownPart(m)] : keys;
    first.recent = true;
    const p = wireParts(keys, ts, computed);
    return { ts, outcome: { ok: true, json: texts.bytesOf(`{"spaces":[{"unread":${round},"m":${m}}]}`) }, reads: own, readsKey: `rail-${m}`, journal: null, shared: workers[(m + round) % WORKERS].uses(p), usesKey: `r-${m}-${round}` };
  }
  return { ts, outcome: { ok: true, json: texts.bytesOf(`{"q":${q},"m":${m}}`) }, reads: own, readsKey: `other-${m}-${q}`, journal: null };
}

pieced = Array.from({ length: members }, (_, m) => pagePieced(m, 0));
// Every live query's first result, then the parts' reads filed under each run.
latest = 2n;
answer(latest, 0, {});
do updates.flush();
while (updates.pending.size);

const batches = [];
const BATCH = 5;
let cpu = 0;
let results = 0;
for (let round = 1; round <= rounds; round++) {
  latest += 1n;
  // A message into the space: every page and rail is built on what it wrote.
  live.onCommit(latest, [{ table: "messages", id: `msg-${round}`, before: null, after: { _id: `msg-${round}`, _creationTime: round, space: "s" } }]);
  pieced = Array.from({ length: members }, (_, m) => pagePieced(m, round));
  const start = process.cpuUsage();
  results += answer(latest, round, {});
  do updates.flush();
  while (updates.pending.size);
  const used = process.cpuUsage(start);
  cpu += used.user + used.system;
  if (round % BATCH === 0) {
    batches.push(cpu / results);
    cpu = 0;
    results = 0;
  }
  await new Promise((resolve) => setImmediate(resolve));
}
const warm = batches.slice(Math.floor(batches.length / 3)).sort((a, b) => a - b);
console.log(`${members} members of ${queries} live queries (a page of ${PAGE_PIECES} pieces, a rail of ${RAIL_PARTS} parts, ${WORKERS} workers), ${rounds} rounds of a message: ${warm[warm.length >> 1].toFixed(2)} µs CPU per result taken in and shown (median of ${warm.length} batches), ${(frames / (rounds + 1) / members).toFixed(2)} frames per member and round; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
process.exit(0);
