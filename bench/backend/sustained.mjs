// Sustained writes from 50 clients while 20 spaces of 100 members each are watched, with the
// round trip of an unrelated write meanwhile: flat out, then held open loop to a fixed rate.
// Every wait is bounded: what the server did not answer or deliver is counted and said, not waited on.
// The members and writers live on a few worker threads; the unrelated writer has a thread of its
// own and the prober has this one, so what they time is the server and not a crowded bench.
import { open, within, WebSocket } from "./wire.mjs";
import { spawn } from "./threads.mjs";
import { loopMonitor, load, ms, now, pct, summary, wallNow } from "./measure.mjs";

const spaces = 20;
const perSpace = 100;
const writerCount = 50;
const sleep = (t) => new Promise((r) => setTimeout(r, t));
const pctOf = (x) => `${(100 * x).toFixed(0)}%`;

/** Every 250 ms one probe write: time until all 100 members of its space were shown its commit. */
function probing(prober, crowds, isStopped) {
  const delivery = [];
  let missed = 0;
  const done = (async () => {
    for (let n = 0; !isStopped(); n++) {
      const space = n % spaces;
      const t = wallNow();
      let reached;
      const committed = new Promise((r) => (reached = r));
      const written = prober.mutate("chat:send", { space: `room-${space}`, body: `probe-${n}` }, reached);
      // A refused or unanswered probe ends the probing with its reason rather than holding it open.
      const ts = await within(Promise.race([committed, written.then(() => committed)]), 30_000, `probe ${n} had no answer`);
      // Not a marker in the text: with 50 writers a member's feed may move past the probe before
      // its query runs again, and live queries rightly skip states nobody saw.
      const at = await within(Promise.all(crowds.map((c) => c.call("probe", { space, ts }))), 10_000, null);
      if (at) delivery.push(Math.max(...at.filter((x) => x !== null)) - t);
      else missed++;
      await written;
      await sleep(250);
    }
  })().then(
    () => null,
    (e) => e.message,
  );
  return async () => ({ delivery, missed, stoppedBy: await done });
}

/** The commit of one write into `space`, once answered. */
async function commitOf(prober, space) {
  let ts;
  await within(prober.mutate("chat:send", { space: `room-${space}`, body: "last" }, (t) => (ts = t)), 30_000, `the last write into room-${space} had no answer`);
  return ts;
}

/** One run of `seconds`: flat out when `rate` is 0, else the writers held to `rate` writes/s in total. */
async function phase({ crowds, shares, bystander, prober, seconds, rate }) {
  const mainLoop = loopMonitor();
  await bystander.call("start");
  const t0 = now();
  await Promise.all(crowds.map((c, i) => (rate ? c.call("paced", { rate: (rate * shares[i]) / writerCount }) : c.call("flat"))));
  let stopped = false;
  const probes = probing(prober, crowds, () => stopped);
  await sleep(seconds * 1000);
  stopped = true;
  const elapsed = (now() - t0) / 1000;
  const [aside, ...held] = await Promise.all([bystander.call("stop"), ...crowds.map((c) => c.call("stop"))]);
  const { delivery, missed, stoppedBy } = await probes();
  // Nothing missed: once the writers stop, one more write into every space must reach all its members.
  const settled = now();
  const last = await Promise.all(Array.from({ length: spaces }, (_, space) => commitOf(prober, space)));
  const behind = (await Promise.all(crowds.map((c) => c.call("behind", { last, ms: 30_000 })))).reduce((s, n) => s + n, 0);
  const caughtUp = behind ? null : now() - settled;
  return {
    elapsed,
    writes: held.reduce((s, h) => s + h.done, 0),
    skipped: held.reduce((s, h) => s + h.skipped, 0),
    failed: held.reduce((s, h) => s + h.failed, 0),
    error: held.find((h) => h.error)?.error,
    unanswered: held.reduce((s, h) => s + h.unanswered, 0) + aside.unanswered,
    writerTimes: held.flatMap((h) => h.times),
    bystander: aside.times,
    delivery,
    missed,
    stoppedBy,
    behind,
    caughtUp,
    loops: { bystander: aside.loop, prober: mainLoop(), crowds: held.map((h) => h.loop) },
  };
}

function report(r, goal) {
  console.log(`  unrelated write's round trip ${summary(r.bystander)}   (goal p99 < 20 ms${goal})`);
  console.log(
    `  a marked write until all 100 members of its space have it: ${summary(r.delivery)} (${r.delivery.length} probes${r.missed ? `, ${r.missed} not shown to all within 10 s` : ""})   ${load()}`,
  );
  console.log(
    r.behind
      ? `  NOTHING MISSED FAILED: ${r.behind} of ${spaces * perSpace} members not shown their space's last write within 30 s after the run`
      : `  after the run, one more write into each of the ${spaces} spaces reached all ${spaces * perSpace} members in ${ms(r.caughtUp)}`,
  );
  if (r.failed || r.unanswered)
    console.log(`  NOT MEASURED: ${r.failed} writes failed${r.error ? ` (first: ${r.error})` : ""}, ${r.unanswered} had no answer 30 s after the run stopped`);
  if (r.stoppedBy) console.log(`  NOT MEASURED: probing stopped early: ${r.stoppedBy}`);
  const { bystander: b, prober, crowds } = r.loops;
  const most = (key) => ms(Math.max(...crowds.map((c) => c[key])));
  console.log(
    `  bench client: bystander's event loop late p50 ${ms(b.p50)} p99 ${ms(b.p99)} max ${ms(b.max)}, busy ${pctOf(b.busy)}; prober's busy ${pctOf(prober.busy)}; ` +
      `${crowds.length} member threads busy ${crowds.map((c) => pctOf(c.busy)).join(" ")}, late p99 <= ${most("p99")} max <= ${most("max")}`,
  );
}

export async function sustained({ url, sign, seconds, rate, threads = 4 }) {
  console.log(`sustained: opening ${spaces} x ${perSpace} members and ${writerCount} writers over ${threads} threads...`);
  const tokens = await Promise.all(Array.from({ length: spaces * perSpace }, (_, i) => sign(`s${i % spaces}-m${Math.floor(i / spaces)}`)));
  const writerTokens = await Promise.all(Array.from({ length: writerCount }, (_, i) => sign(`w${i}`)));
  const file = new URL("./crowd.mjs", import.meta.url);
  // Each thread holds an equal part of every space, so a probe waits on all of them alike.
  const members = tokens.map((token, i) => ({ token, space: i % spaces, thread: Math.floor(i / spaces) % threads }));
  const crowds = Array.from({ length: threads }, (_, t) =>
    spawn(file, {
      url,
      spaces,
      batch: Math.ceil(100 / threads),
      writers: writerTokens.filter((_, i) => i % threads === t),
      watchers: members.filter((m) => m.thread === t),
    }),
  );
  const bystander = spawn(new URL("./bystander.mjs", import.meta.url), { url, token: await sign("bystander") });
  try {
    const opened = await Promise.all(crowds.map((c) => c.call("open")));
    await bystander.call("open");
    const prober = await open(WebSocket, url, { token: await sign("prober") });
    const run = { crowds, shares: opened.map((o) => o.writers), bystander, prober, seconds };

    const flat = await phase({ ...run, rate: 0 });
    console.log(`sustained, 50 writers into 20 watched spaces: ${(flat.writes / flat.elapsed).toFixed(0)} writes/s over ${flat.elapsed.toFixed(0)} s   (goal >= 1000/s)`);
    report(flat, "");
    if (rate) {
      // Let the flat-out run's backlog clear so it is not counted against the paced one.
      await sleep(2000);
      const paced = await phase({ ...run, rate });
      console.log(
        `paced, 50 writers held to ${rate} writes/s: ${(paced.writes / paced.elapsed).toFixed(0)} writes/s over ${paced.elapsed.toFixed(0)} s, their own round trip ${summary(paced.writerTimes)}` +
          (paced.skipped ? `, ${paced.skipped} not sent (over 2000 in flight per thread)` : ""),
      );
      report(paced, ` at >= 1000/s`);
      const p99 = (r) => ms(pct(r.bystander, 99));
      console.log(
        `unrelated write's round trip p99: flat out ${p99(flat)} at ${(flat.writes / flat.elapsed).toFixed(0)}/s, paced ${p99(paced)} at ${(paced.writes / paced.elapsed).toFixed(0)}/s   (goal < 20 ms at >= 1000/s)`,
      );
    }
    prober.close();
    await Promise.all([...crowds, bystander].map((c) => c.call("close")));
  } finally {
    await Promise.all([...crowds, bystander].map((c) => c.terminate()));
  }
}
