// A bench worker thread holding a share of the sustained run's clients: members watching
// their space's feed, and writers sending into those spaces flat out or at a held rate.
import { workerData } from "node:worker_threads";
import { open, within, WebSocket } from "./wire.mjs";
import { serve } from "./threads.mjs";
import { loopMonitor, now, wallNow } from "./measure.mjs";

const { url, watchers, writers, spaces, batch } = workerData;

const members = new Map(); // space -> its members held here
let writing = [];
let run = null;

async function openAll() {
  for (let i = 0; i < watchers.length; i += batch) {
    const opened = await Promise.all(
      watchers.slice(i, i + batch).map(async ({ token, space }) => [space, await open(WebSocket, url, { token, queries: [["chat:feed", { space: `room-${space}` }]] })]),
    );
    for (const [space, m] of opened) members.set(space, [...(members.get(space) ?? []), m]);
  }
  writing = await Promise.all(writers.map((token) => open(WebSocket, url, { token })));
}

/** Starts a run; `rate` (writes/s from this thread) holds it open loop, else each writer sends back to back. */
function start(rate) {
  const r = { stop: false, done: 0, skipped: 0, failed: 0, error: null, times: [], loop: loopMonitor(), inFlight: new Set(), loops: [] };
  /** Resolves true once the write is answered, false if it failed (counted, with the first reason). */
  const send = (w, n) => {
    const t = now();
    const p = w.mutate("chat:send", { space: `room-${n % spaces}`, body: `n${n}` }).then(
      () => {
        r.inFlight.delete(p);
        if (!r.stop) (r.done++, r.times.push(now() - t));
        return true;
      },
      (e) => {
        r.inFlight.delete(p);
        r.failed++;
        r.error ??= e.message;
        return false;
      },
    );
    r.inFlight.add(p);
    return p;
  };
  if (!rate) {
    r.loops = writing.map(async (w, i) => {
      for (let n = i; !r.stop; n++) if (!(await send(w, n))) return;
    });
  } else {
    // Open loop: the n-th write leaves at start + n/rate whether or not earlier ones came back,
    // so a slow server shows as longer round trips rather than as fewer writes asked of it.
    const t0 = now();
    const due = (n) => t0 + (n * 1000) / rate;
    let n = 0;
    const tick = () => {
      if (r.stop) return;
      for (; due(n) <= now(); n++) {
        // Far behind the schedule the backlog would only measure this queue: count it instead.
        if (r.inFlight.size > 2000) r.skipped++;
        else send(writing[n % writing.length], n);
      }
      setTimeout(tick, Math.max(0, due(n) - now()));
    };
    tick();
  }
  run = r;
}

serve({
  open: async () => (await openAll(), { watchers: watchers.length, writers: writing.length }),
  flat: () => start(0),
  paced: ({ rate }) => start(rate),
  async stop() {
    const r = run;
    r.stop = true;
    const { done, skipped, times } = r;
    const loop = r.loop();
    // A write the server never answers would hold the run open forever: wait a bounded time, then count it.
    await within(Promise.all([...r.loops, ...r.inFlight]), 30_000, null);
    return { done, skipped, times, loop, failed: r.failed, error: r.error, unanswered: r.inFlight.size };
  },
  /** When every member held here of `space` was shown commit `ts` (wall clock), or null if none is. */
  async probe({ space, ts }) {
    const here = members.get(space);
    if (!here) return null;
    await Promise.all(here.map((m) => m.reaches(ts)));
    return wallNow();
  },
  /** How many members held here were not shown their space's commit `last[space]` within `ms`. */
  async behind({ last, ms }) {
    const all = [...members].flatMap(([space, here]) => here.map((m) => within(m.reaches(last[space]).then(() => true), ms, null)));
    return (await Promise.all(all)).filter((reached) => !reached).length;
  },
  close() {
    for (const c of [...[...members.values()].flat(), ...writing]) c.close();
  },
});
