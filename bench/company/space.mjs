// One message to every member of one big space: N members of the kept company all
// hold its commons open (with the rail and the rest of the page's subscriptions), one
// of them sends one message at a time, and each send waits until every member has it.
// Prints send → seen by all p50/p99, the round trip, the backend's CPU and the bytes the
// members received per message, the commits per message (with the main thread's time in
// them, and the syncs of the log off it), the live-query runs and shared-part checks per
// message, and those runs by what sent them (the message, the read marks and presence
// beats of members looking at the window, --watching F of them: 0 by default, a third in
// the ramp), and how long the query workers sat idle between shares while queries waited
// in line.
// --loop: the space is a loop of those N members, started by the first of them for the
// run (the kept company's loops hold at most 40).
// --fill N: N messages sent back to back before the measured sends (not waited for
// one by one, not counted), so that the page each member holds is a full one.
// --holding F: only that share of the N members holds the space open (and sends); the
// others hold another of their conversations and see the message in their rail's row
// of the space: send → shown there by all of them is printed beside.
//   node bench/company/space.mjs [--members N] [--sends S] [--fill N] [--watching F] [--holding F] [--loop] [--clients K] [--data DIR]
import os from "node:os";
import { pct } from "./wire.mjs";
import { bytesRead, threadCpu, workerCpu, workerShares } from "./proc.mjs";
import { arg, byCause, log, memberPlan, openCompany } from "./setup.mjs";
import { client } from "./wire.mjs";
import { sealedKey } from "./prepare.mjs";

const members = Number(arg("--members", 100));
const sends = Number(arg("--sends", 20));
const clients = Number(arg("--clients", 4));
const watching = Number(arg("--watching", 0));
const fill = Number(arg("--fill", 0));
const holding = Number(arg("--holding", 1));
const WAIT_MS = 20_000;

const { company, ask, health, backend, clients: fork, close } = await openCompany(Number(arg("--size", Math.max(members, 100))));
const commons = company.spaces.find((s) => s.kind === "commons" && s.members.length >= members);
if (!commons) throw new Error(`no commons of ${members} members: build a larger company (--size)`);
const procs = fork(clients);
const who = commons.members.slice(0, members);
// Spread over the members (and so over the order they connect and their queries are marked in).
const holders = who.filter((_, k) => Math.floor((k + 1) * holding) > Math.floor(k * holding));
if (!holders.length) throw new Error("--holding leaves nobody holding the space");
const railOnly = members - holders.length;
let spaceId = commons.spaceId;
/** Another conversation of member `i`, held open by those who only see the space in their rail. */
const elsewhere = (i) => company.spaces.find((s) => s.spaceId !== commons.spaceId && s.members.includes(i))?.spaceId;

/** A loop of the given members, with a key so that sealed messages are taken. */
async function newLoop([first, ...rest]) {
  const c = client(backend.url, first);
  try {
    const p = company.people[first];
    const { tokens } = await c.action("auth:signIn", { provider: "password", params: { email: p.email, password: p.password, flow: "signIn" } });
    c.setAuth(async () => tokens.token);
    const { key } = await c.query("keys:status", {});
    const loopId = await c.mutation("spaces:create", { companyId: p.companyId, kind: "loop", name: "Big loop", memberIds: rest.map((i) => company.people[i].userId) });
    await c.mutation("keys:initSpace", { spaceId: loopId, grants: [{ userId: p.userId, keyId: key.keyId, sealed: sealedKey() }] });
    return loopId;
  } finally {
    await c.close();
  }
}
const owner = new Map();
try {
  if (process.argv.includes("--loop")) spaceId = await newLoop(who);
  await Promise.all(
    procs.map((p, k) => {
      const mine = who.filter((_, i) => i % clients === k);
      for (const i of mine) owner.set(i, p);
      const open = (i) => (holders.includes(i) ? spaceId : elsewhere(i));
      return ask(p, { type: "connect", url: backend.url, members: mine.map((i) => memberPlan(company, i, open(i), (i * 7919) % 1000 < watching * 1000)) }, "connected");
    }),
  );
  const sights = new Map();
  const sightOf = (id) => sights.get(id) ?? sights.set(id, { n: 0, last: 0, done: null }).get(id);
  /** Rail sights by the message's nonce. */
  const rails = new Map();
  const railOf = (nonce) => rails.get(nonce) ?? rails.set(nonce, { n: 0, last: 0, done: null }).get(nonce);
  for (const p of procs) {
    p.on("message", (m) => {
      if (m.type !== "seen" && m.type !== "rail") return;
      const s = m.type === "seen" ? sightOf(m.id) : railOf(m.nonce);
      s.n++;
      s.last = Math.max(s.last, m.at);
      if (s.n === (m.type === "seen" ? holders.length : railOnly)) s.done?.();
    });
    p.send({ type: "tell" });
  }
  /** Whether `s` reached `n` sights within the wait. */
  const reached = (s, n) => (s.n >= n ? true : Promise.race([new Promise((r) => (s.done = () => r(true))), new Promise((r) => setTimeout(() => r(false), WAIT_MS))]));
  let last = null;
  for (let i = 0; i < fill; i++) last = await ask(owner.get(holders[i % holders.length]), { type: "send", index: holders[i % holders.length] }, "sent");
  if (last) await reached(sightOf(last.id), holders.length);
  const times = [];
  const railTimes = [];
  let railMissed = 0;
  const rtts = [];
  let missed = 0;
  const start = await health();
  const cpu0 = threadCpu(backend.pid, start.queryThreads);
  const each0 = workerCpu(backend.pid, start.queryThreads);
  const received = () => procs.reduce((sum, p) => sum + bytesRead(p.pid), 0);
  const read0 = received();
  const wall0 = Date.now();
  for (let i = 0; i < sends; i++) {
    const sender = holders[i % holders.length];
    const sent = await ask(owner.get(sender), { type: "send", index: sender }, "sent");
    rtts.push(sent.rtt);
    const s = sightOf(sent.id);
    if (await reached(s, holders.length)) times.push(s.last - sent.t0);
    else missed++;
    if (!railOnly) continue;
    const r = railOf(sent.nonce);
    if (await reached(r, railOnly)) railTimes.push(r.last - sent.t0);
    else railMissed++;
  }
  const end = await health();
  const wall = Date.now() - wall0;
  const cpu1 = threadCpu(backend.pid, end.queryThreads);
  const each1 = workerCpu(backend.pid, end.queryThreads);
  const read1 = received();
  const perMessage = Object.keys(cpu1).map((k) => `${k} ${Math.round((10 * (cpu1[k] - (cpu0[k] ?? 0))) / sends)}`).join(", ");
  console.log(`one ${spaceId === commons.spaceId ? "commons" : "loop"}, ${members} members, ${holders.length} holding it (rail and page live; the others another conversation), ${Math.round(watching * 100)}% of them looking (beats, read marks), ${sends} sends one at a time${fill ? ` after ${fill} back to back` : ""}; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
  console.log(`send → seen by all holders: p50 ${Math.round(pct(times, 50))} ms, p99 ${Math.round(pct(times, 99))} ms; missed ${missed}; round trip p50 ${Math.round(pct(rtts, 50))} ms`);
  if (railOnly) console.log(`send → shown in the rail of all ${railOnly} others: p50 ${Math.round(pct(railTimes, 50))} ms, p99 ${Math.round(pct(railTimes, 99))} ms; not shown within ${WAIT_MS / 1000} s ${railMissed}`);
  console.log(`backend CPU ms per message: ${perMessage}; KB the members received per message ${Math.round((read1 - read0) / 1024 / sends)}; query workers started ${end.queryThreads.length} (CPU each, busiest first: ${workerShares(each0, each1, wall / 1000)}); live queries ${end.liveQueries}, shared results ${end.sharedResults ?? "-"}, RSS ${end.memoryMb ?? "-"} MB`);
  const per = (k) => ((end[k] - start[k]) / sends).toFixed(1);
  const again = (k) => (end.computedAgain ? ((end.computedAgain[k] - start.computedAgain[k]) / sends).toFixed(1) : "-");
  const idle = end.workersIdleMs - start.workersIdleMs;
  console.log(`query workers idle between shares while queries waited: ${Number.isNaN(idle) ? "-" : `${Math.round(idle / sends)} ms per message, ${((100 * idle) / (wall * end.queryThreads.length)).toFixed(1)}% of each worker's time`}`);
  console.log(`per message: live-query runs ${per("runs")} (dropped for a shared part stale under them ${per("dropped")}), results whose reads were filed anew ${per("refiled")}, shared parts checked first ${per("checks")} (found unchanged ${per("unchanged")}), shared parts computed by the workers ${per("partsComputed")} (again while a good version was on record: ${again("wide")} of parts of many dependents, ${again("narrow")} of others)`);
  const c0 = start.commits;
  const c1 = end.commits;
  if (c0 && c1) {
    const groups = c1.groups - c0.groups;
    // A backend that syncs its log off the main thread counts those syncs apart.
    const syncs = c1.syncs === undefined ? "" : `; syncs of the log per message ${((c1.syncs - c0.syncs) / sends).toFixed(1)}, ${((c1.syncMs - c0.syncMs) / Math.max(1, c1.syncs - c0.syncs)).toFixed(1)} ms each`;
    // Starting a sync wakes the thread that syncs: on shared cores that can cost the main thread its core.
    const starting = c1.syncStartMs === undefined ? "" : `, of which starting the log's syncs ${((c1.syncStartMs - c0.syncStartMs) / sends).toFixed(0)}`;
    console.log(`commits per message ${(groups / sends).toFixed(1)}, mutations per commit ${((c1.mutations - c0.mutations) / Math.max(1, groups)).toFixed(1)}, ms in commits per message (the writer thread's, where it has one) ${((c1.commitMs - c0.commitMs) / sends).toFixed(0)}${starting}${syncs}`);
  }
  // Runs by function, and how many of them answered what the run before answered.
  const fns = Object.entries(end.byFunction ?? {}).map(([f, c]) => [f, c.runs - (start.byFunction?.[f]?.runs ?? 0), c.same - (start.byFunction?.[f]?.same ?? 0)]);
  const busiest = fns.filter(([, runs]) => runs > 0).sort((a, b) => b[1] - a[1]).slice(0, 8);
  console.log(`runs per message by function: ${busiest.map(([f, runs, same]) => `${f} ${(runs / sends).toFixed(1)} (same ${(same / sends).toFixed(1)})`).join(", ")}`);
  console.log(`runs per message by cause: ${byCause(start.byCause, end.byCause, sends)}`);
} catch (e) {
  log(String(e?.stack ?? e));
} finally {
  await close();
}
process.exit(0);
