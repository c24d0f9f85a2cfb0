// What a presence beat, a typing beat and a read mark's move cost in one big space:
// N members of the kept company hold its commons open (rail and page live, no beats of
// their own), then members arrive, beat again, type and read, one step at a time, each
// step waiting until no live query runs. Prints, per step, the live-query runs by
// function (and how many of them answered as before) and the shared parts checked first.
// The counts do not move with the machine's load; the CPU figures (clock ticks of
// 10 ms, the settling polls included) do, a little. KB is what the backend wrote per
// step, mostly the frames to the members. --marked M: the first M members mark the
// space read before the steps (uncounted), so that read marks and pages carry a
// commons' worth of readers. The last step changes a member's department, which only
// everyone's list of people shows.
//   node bench/company/beats.mjs [--members N] [--steps K] [--readers R] [--marked M] [--only TEXT] [--clients C] [--data DIR]
import os from "node:os";
import { arg, log, memberPlan, openCompany } from "./setup.mjs";
import { bytesWritten, threadCpu } from "./proc.mjs";

const members = Number(arg("--members", 100));
const steps = Number(arg("--steps", 5));
const only = arg("--only", null);
const clients = Number(arg("--clients", 4));

const { company, ask, health, backend, clients: fork, close } = await openCompany(Number(arg("--size", Math.max(members, 100))));
const commons = company.spaces.find((s) => s.kind === "commons" && s.members.length >= members);
if (!commons) throw new Error(`no commons of ${members} members: build a larger company (--size)`);
const procs = fork(clients);
// Many calls to one client process wait for their answers at once.
for (const p of procs) p.setMaxListeners(0);
const who = commons.members.slice(0, members);
const owner = new Map();
const spaceId = commons.spaceId;

/** Waits until nothing runs and the run count stays put for a few polls. */
async function settled() {
  let last = null;
  let still = 0;
  for (;;) {
    const h = await health();
    if (h.running === 0 && last !== null && h.runs === last.runs) still++;
    else still = 0;
    if (still >= 3) return h;
    last = h;
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Members who beat so far: they beat again before each step, uncounted, so that nobody's window runs out during one. */
const arrived = new Set();

/** Runs `act` `steps` times (each on its own settled backend) and prints what one took on average. */
async function step(name, act) {
  if (only !== null && !name.includes(only)) return;
  for (const i of arrived) await call(who[i], "presence:heartbeat", { spaceId });
  const before = await settled();
  const cpu0 = threadCpu(backend.pid, before.queryThreads);
  const bytes0 = bytesWritten(backend.pid);
  for (let i = 0; i < steps; i++) {
    const { error } = await act(i);
    if (error) log(`${name}: ${error}`);
    await settled();
  }
  const after = await settled();
  const cpu1 = threadCpu(backend.pid, after.queryThreads);
  const kb = Math.round((bytesWritten(backend.pid) - bytes0) / 1024 / steps);
  const cpu = ["main", "query workers"].map((k) => `${k} ${Math.round((10 * ((cpu1[k] ?? 0) - (cpu0[k] ?? 0))) / steps)}`).join(", ");
  const per = (k) => ((after[k] - before[k]) / steps).toFixed(1);
  const fns = Object.entries(after.byFunction ?? {})
    .map(([f, c]) => [f, c.runs - (before.byFunction?.[f]?.runs ?? 0), c.same - (before.byFunction?.[f]?.same ?? 0)])
    .filter(([, runs]) => runs > 0)
    .sort((a, b) => b[1] - a[1]);
  const list = fns.map(([f, runs, same]) => `${f} ${(runs / steps).toFixed(1)} (same ${(same / steps).toFixed(1)})`).join(", ");
  console.log(`${name}: runs ${per("runs")}, checked first ${per("checks")} (unchanged ${per("unchanged")}); CPU ms ${cpu}; KB ${kb}; ${list || "no runs"}`);
}

const call = (index, name, args) => ask(owner.get(index), { type: "call", index, name, args }, "called");

try {
  await Promise.all(
    procs.map((p, k) => {
      const mine = who.filter((_, i) => i % clients === k);
      for (const i of mine) owner.set(i, p);
      return ask(p, { type: "connect", url: backend.url, members: mine.map((i) => memberPlan(company, i, spaceId, false)) }, "connected");
    }),
  );
  const marked = Math.min(Number(arg("--marked", 0)), members);
  for (let i = 0; i < marked; i += 50) await Promise.all(who.slice(i, Math.min(i + 50, marked)).map((m) => call(m, "spaces:markRead", { spaceId })));
  console.log(`one space, ${members} members holding it (rail and page live), ${marked} of them marked it read, ${steps} of each step; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
  const beat = (i, typing) => arrived.add(i) && call(who[i], "presence:heartbeat", typing === undefined ? { spaceId } : { spaceId, typing });
  await step("arrival (first beat)", (i) => beat(i));
  await step("beat of someone here", (i) => beat(i));
  await step("typing starts", (i) => beat(i, true));
  await step("typing beat while typing", (i) => beat(i, true));
  await step("read mark moves", (i) => call(who[i], "spaces:markRead", { spaceId }));
  await step("read mark moves again", (i) => call(who[i], "spaces:markRead", { spaceId }));
  // Under load, members' pages are still running for a read mark when a beat comes in.
  const both = async (i) => (await Promise.all([call(who[i], "spaces:markRead", { spaceId }), beat(i), beat((i + 1) % steps)]))[0];
  await step("read mark with two beats at once", both);
  // A message as the page sees it: readers who have it open mark it read, while others beat, all at once.
  const readers = Number(arg("--readers", 50));
  const message = async (i) => {
    const sent = await ask(owner.get(who[i]), { type: "send", index: who[i] }, "sent");
    const marks = who.slice(0, readers).map((m) => call(m, "spaces:markRead", { spaceId }));
    await Promise.all([...marks, ...[...arrived].map((j) => beat(j))]);
    return { error: sent.error ?? null };
  };
  const marksOnly = async () => {
    await Promise.all(who.slice(0, readers).map((m) => call(m, "spaces:markRead", { spaceId })));
    return { error: null };
  };
  const sendOnly = async (i) => ({ error: (await ask(owner.get(who[i]), { type: "send", index: who[i] }, "sent")).error ?? null });
  await step("a message alone", sendOnly);
  await step(`${Math.min(readers, members)} read marks at once`, marksOnly);
  await step(`a message, then ${Math.min(readers, members)} read marks and ${steps} beats at once`, message);
  // A member's department changes: everyone's list of the company's people shows it; no face changes.
  const dept = (i) => {
    const p = company.people[who[i]];
    return call(who[i], "profiles:completeOnboarding", { companyId: p.companyId, name: p.email.split("@")[0], dept: `Desk ${i} ${Date.now() % 1000}`, shape: "kivo" });
  };
  await step("a department changes", dept);
} catch (e) {
  log(String(e?.stack ?? e));
} finally {
  await close();
}
process.exit(0);
