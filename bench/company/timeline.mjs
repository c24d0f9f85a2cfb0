// Where a message's time goes on its way to each member holding its space: read from
// the timeline the backend writes with KIVO_TIMELINE (run.mjs --timeline FILE) and the
// clients' sights beside it. For every message into a space held by at least
// --min-holders connections, and each such connection: commit → its list queued →
// sent to a worker → ended → the connection's transition → (by rank) seen; and what
// the transition waited for last. The run counted is the one that first showed the
// message, which may have gone in line before it came: the gaps are also split by why
// the list went in line when it did (already in line, its earlier run still out, held
// for a shared part's check, or at once).
//   node bench/company/timeline.mjs FILE [--min-holders N] [--from MS --to MS]
// (--from/--to: only messages committed in that window, epoch ms; run.mjs gives one per step.)
import { readFileSync, existsSync } from "node:fs";
import { pct } from "./wire.mjs";

// Timestamps come as decimal strings (they exceed a double's exact range).
const big = (x) => {
  for (const k of ["ts", "from"]) if (typeof x[k] === "string") x[k] = BigInt(x[k]);
  return x;
};
const read = (file) => (existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => big(JSON.parse(l))) : []);

/** Events of one key in time order, with the first at or after a time found by halving. */
function firstAfter(list, at, ok = () => true) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid].at < at) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < list.length; i++) if (ok(list[i])) return list[i];
  return null;
}

/**
 * Why a list's run for commit `c` was queued when it was: its run for an earlier commit
 * was still out (and whether that run's result was then dropped), it was held for a
 * shared part's check, or it went in line at once.
 */
function queuedBecause(runs, c, queued) {
  if (queued.at < c.at) return "in line already, read after the commit";
  let prior = null;
  let held = false;
  let dropped = false;
  for (const x of runs) {
    if (x.at >= queued.at) break;
    if (x.at < c.at) {
      if (x.e === "queued" || x.e === "ended") prior = x;
    } else if (x.e === "held") held = true;
    else if (x.e === "ended" && x.dropped) dropped = true;
  }
  if (prior?.e === "queued") return dropped ? "its earlier run was out, then dropped" : held ? "its earlier run was out, then held" : "its earlier run was out";
  if (held) return "held for a check";
  return "queued at once";
}

/** The last event before `at` that `ok` accepts. */
function lastBefore(list, at, ok) {
  let found = null;
  for (const x of list) {
    if (x.at >= at) break;
    if (ok(x)) found = x;
  }
  return found;
}

const push = (map, key, value) => (map.get(key) ?? map.set(key, []).get(key)).push(value);

/** `window`: only the messages committed within [from, to] (epoch ms), e.g. one step of the ramp. */
export function breakdown(file, minHolders = 20, window = null) {
  const events = read(file).sort((a, b) => a.at - b.at);
  const seen = new Map();
  for (const x of read(`${file}.seen`)) push(seen, x.id, x.at);
  const fnOf = new Map();
  const queriesOf = new Map();
  /** space → connection → its list's key and since when it holds it. */
  const lists = new Map();
  const byQuery = new Map();
  const bySession = new Map();
  const commits = [];
  /** What the writer's thread did, as stretches: its spans of work, its stalls and the collector's pauses. */
  const busy = [];
  /** Every commit's timestamp, with whether it brought a message. */
  const brought = new Map();
  for (const x of events) {
    if (x.e === "commit") brought.set(x.ts, x.messages.length > 0);
    if (x.e === "holds") {
      fnOf.set(x.k, x.f);
      push(queriesOf, x.s, x.k);
      if (x.f === "messages:list") (lists.get(x.args?.spaceId) ?? lists.set(x.args?.spaceId, new Map()).get(x.args?.spaceId)).set(x.s, { k: x.k, since: x.at });
    } else if (x.e === "queued" || x.e === "ended" || x.e === "stale" || x.e === "held") push(byQuery, x.k, x);
    else if (x.e === "transition" || x.e === "waits" || x.e === "behind") push(bySession, x.s, x);
    else if (x.e === "commit" && x.messages.length && (!window || (x.at >= window.from && x.at <= window.to))) commits.push(x);
    else if (x.e in MAIN) busy.push({ kind: x.e === "gc" && x.kind in GC_KINDS ? `gc ${GC_KINDS[x.kind]}` : x.e, from: x.start ?? x.at, to: (x.start ?? x.at) + x.ms });
  }
  /** Per message: from its commit to its last transition, and the stages of the pair that came last. */
  const slow = [];
  const gaps = { "commit → list queued": [], "queued → sent to a worker": [], "sent → ended": [], "list ended → transition": [], "last query ended → transition": [], "commit → transition": [], "transition → seen (by rank)": [], "commit → last transition": [], "commit → last seen": [] };
  /** Why a list was queued when it was: per reason, the gaps of its pairs. */
  const whyQueued = new Map();
  const lastEnded = new Map();
  const blockedBy = new Map();
  let pairs = 0;
  let dropped = 0;
  let noTransition = 0;
  let waits = 0;
  let messages = 0;
  for (const c of commits) {
    for (const m of c.messages) {
      // Connections that held the space when it came (not those that joined later).
      const holders = [...(lists.get(m.space) ?? [])].filter(([, l]) => l.since < c.at);
      if (holders.length < minHolders) continue;
      messages++;
      const transitions = [];
      const pairsOf = [];
      for (const [s, { k: listKey }] of holders) {
        const runs = byQuery.get(listKey) ?? [];
        // The run that first showed the message: it may have been in line before the
        // commit came, since a run reads the latest snapshot when its worker starts it.
        const ended = firstAfter(runs, c.at, (x) => x.e === "ended" && x.ts >= c.ts && !x.dropped);
        const queued = ended && lastBefore(runs, ended.at, (x) => x.e === "queued");
        const tx = firstAfter(bySession.get(s) ?? [], c.at, (x) => x.e === "transition" && x.ts >= c.ts);
        if (!tx) {
          noTransition++;
          continue;
        }
        pairs++;
        transitions.push(tx.at);
        const stages = queued && ended.sent ? [Math.max(queued.at, c.at) - c.at, ended.sent - Math.max(queued.at, c.at), ended.at - ended.sent, tx.at - ended.at] : null;
        pairsOf.push({ tx: tx.at, stages, why: queued ? queuedBecause(runs, c, queued) : null });
        gaps["commit → transition"].push(tx.at - c.at);
        if (queued) {
          dropped += runs.filter((x) => x.e === "ended" && x.dropped && x.at >= c.at && x.at <= ended.at).length;
          // In line already: it waited there from the commit on.
          const inLine = Math.max(queued.at, c.at);
          gaps["commit → list queued"].push(inLine - c.at);
          const why = queuedBecause(runs, c, queued);
          const w = whyQueued.get(why) ?? whyQueued.set(why, { queued: [], sent: [], transition: [] }).get(why);
          w.queued.push(inLine - c.at);
          if (ended.sent) w.sent.push(ended.sent - inLine);
          w.transition.push(tx.at - c.at);
          if (ended.sent) gaps["queued → sent to a worker"].push(ended.sent - inLine);
          if (ended.sent) gaps["sent → ended"].push(ended.at - ended.sent);
          gaps["list ended → transition"].push(tx.at - ended.at);
        }
        // The connection's query whose result came last before its transition: what it waited for.
        let last = null;
        for (const k of queriesOf.get(s) ?? []) {
          for (const x of byQuery.get(k) ?? []) if (x.e === "ended" && x.at >= c.at && x.at <= tx.at && (!last || x.at > last.at)) last = x;
        }
        if (last) {
          gaps["last query ended → transition"].push(tx.at - last.at);
          const f = fnOf.get(last.k);
          lastEnded.set(f, (lastEnded.get(f) ?? 0) + 1);
        }
        for (const w of bySession.get(s) ?? []) {
          if (w.e !== "waits" || w.at < c.at || w.at > tx.at) continue;
          waits++;
          const by = (staleAt) => (brought.get(BigInt(staleAt)) ? "a message" : brought.has(BigInt(staleAt)) ? "another write" : "?");
          const why = w.unrun ? `${w.unrun.f} (not run yet)` : w.stale ? `${w.stale.f} (stale by ${by(w.stale.staleAt)})` : "-";
          blockedBy.set(why, (blockedBy.get(why) ?? 0) + 1);
        }
      }
      const sights = (seen.get(m.id) ?? []).sort((a, b) => a - b);
      transitions.sort((a, b) => a - b);
      for (let i = 0; i < Math.min(sights.length, transitions.length); i++) gaps["transition → seen (by rank)"].push(sights[i] - transitions[i]);
      if (transitions.length) gaps["commit → last transition"].push(transitions.at(-1) - c.at);
      // The slowest member's pair: the last transition that the last sight can have come from.
      if (sights.length) {
        const end = sights.at(-1);
        let last = null;
        for (const p of pairsOf) if (p.tx <= end + 5 && (!last || p.tx > last.tx)) last = p;
        slow.push({ from: c.at, to: end, stages: last?.stages ?? null, why: last?.why ?? null });
      }
      if (sights.length) gaps["commit → last seen"].push(sights.at(-1) - c.at);
    }
  }
  const ms = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-");
  const lines = [`timeline${window?.name ? ` ${window.name}` : ""}${window ? ` (--from ${Math.round(window.from)} --to ${Math.round(window.to)})` : ""}: ${messages} messages into spaces held by ≥ ${minHolders} connections, ${pairs} (message, connection) pairs; ${noTransition} without a transition in the file; list runs dropped on the way ${dropped}; flushes that found a connection waiting ${waits}`];
  lines.push("gap | n | p50 ms | p90 ms | p99 ms");
  for (const [name, xs] of Object.entries(gaps)) lines.push(`${name} | ${xs.length} | ${ms(pct(xs, 50))} | ${ms(pct(xs, 90))} | ${ms(pct(xs, 99))}`);
  lines.push("why the list was queued when it was | n | commit → queued p50/p90/p99 | queued → sent p50/p90/p99 | commit → transition p50/p90/p99");
  const three = (xs) => [50, 90, 99].map((q) => ms(pct(xs, q))).join("/");
  for (const [why, w] of [...whyQueued].sort((a, b) => b[1].queued.length - a[1].queued.length)) lines.push(`${why} | ${w.queued.length} | ${three(w.queued)} | ${three(w.sent)} | ${three(w.transition)}`);
  const top = (map) => [...map].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([k, v]) => `${k} ${v}`).join(", ");
  lines.push(`query whose result came last before the transition: ${top(lastEnded)}`);
  lines.push(`what a flush found a waiting connection held back by: ${top(blockedBy)}`);
  const shares = new Map();
  for (const x of events) if (x.e === "ended" && x.sent && (!window || (x.sent >= window.from && x.sent <= window.to))) shares.set(x.sent, (shares.get(x.sent) ?? 0) + 1);
  const sizes = [...shares.values()];
  lines.push(`shares sent to workers: ${sizes.length}, queries per share p50 ${pct(sizes, 50)} p90 ${pct(sizes, 90)} max ${Math.max(0, ...sizes)}`);
  // What the workers said of each share they ran: a share that computes many shared parts ran where they were not kept.
  const ran = events.filter((x) => x.e === "worker share" && (!window || (x.at >= window.from && x.at <= window.to)));
  if (ran.length) {
    const computed = ran.map((x) => x.computed);
    const total = computed.reduce((a, b) => a + b, 0);
    const sent = commits.reduce((n, c) => n + c.messages.length, 0);
    const per = (f) => ran.filter((x) => x.n > 0).map(f);
    lines.push(`shares run: ${ran.length}, ms p50 ${ms(pct(per((x) => x.ms), 50))} p90 ${ms(pct(per((x) => x.ms), 90))} max ${ms(Math.max(...per((x) => x.ms)))}; shared parts computed ${total} (${ms(total / Math.max(1, sent))} per message of ${sent}), per share p50 ${pct(computed, 50)} p90 ${pct(computed, 90)} max ${Math.max(...computed)}`);
  }
  lines.push(...slowest(slow, busy));
  lines.push(...longestStretches(busy, window));
  return lines.join("\n");
}

/** Kinds of the writer thread's stretches in the file. */
const MAIN = { invalidate: 1, "took in": 1, flush: 1, "flush owed": 1, writes: 1, group: 1, stall: 1, gc: 1 };

/** The collector's kinds of pause, as the runtime numbers them. */
const GC_KINDS = { 1: "minor", 4: "major", 8: "incremental", 16: "weak callbacks" };

/** The writer thread's long stretches in the window, per kind: how many, how long, and the time in those of 10 ms or more. */
function longestStretches(busy, window) {
  const per = new Map();
  for (const b of busy) {
    if (window && (b.from < window.from || b.from > window.to)) continue;
    (per.get(b.kind) ?? per.set(b.kind, []).get(b.kind)).push(b.to - b.from);
  }
  if (!per.size) return [];
  const ms = (x) => x.toFixed(1);
  const rows = [...per].map(([kind, xs]) => {
    const long = xs.filter((x) => x >= 10);
    return { kind, n: xs.length, total: xs.reduce((a, b) => a + b, 0), p99: pct(xs, 99), max: Math.max(...xs), long: long.length, longMs: long.reduce((a, b) => a + b, 0) };
  });
  rows.sort((a, b) => b.max - a.max);
  return [
    "main thread's stretches (spans of 1 ms or more, stalls of 15 ms or more, collector pauses) | n | total ms | p99 | max | n ≥ 10 ms (their ms)",
    ...rows.map((r) => `${r.kind} | ${r.n} | ${ms(r.total)} | ${ms(r.p99)} | ${ms(r.max)} | ${r.long} (${ms(r.longMs)})`),
  ];
}

/**
 * The slowest messages (commit → last transition) against the rest: the stages of the
 * pair that came last, and what the writer's thread did meanwhile (ms per kind inside
 * the message's window, and its longest stall there).
 */
function slowest(slow, busy) {
  if (!slow.length) return [];
  busy.sort((a, b) => a.from - b.from);
  const sorted = [...slow].sort((a, b) => a.to - a.from - (b.to - b.from));
  const cut = (q) => sorted.slice(Math.floor(sorted.length * q));
  const groups = [["slowest 1%", cut(0.99)], ["slowest 5%", cut(0.95)], ["middle 40-60%", sorted.slice(Math.floor(sorted.length * 0.4), Math.ceil(sorted.length * 0.6))]];
  const ms = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-");
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / Math.max(1, xs.length);
  const lines = ["slowest messages (commit → last seen) | n | commit → last seen | the pair of the last transition before it: commit → queued / → sent / → ended / → transition | why its list was queued when it was | main thread meanwhile, ms per message: kind (count) | longest stall"];
  for (const [name, list] of groups) {
    const withStages = list.filter((m) => m.stages);
    const stages = [0, 1, 2, 3].map((i) => ms(mean(withStages.map((m) => m.stages[i])))).join(" / ");
    const per = new Map();
    let longest = 0;
    for (const m of list) {
      for (const b of overlapping(busy, m.from, m.to)) {
        const inside = Math.min(b.to, m.to) - Math.max(b.from, m.from);
        const k = per.get(b.kind) ?? per.set(b.kind, { ms: 0, n: 0 }).get(b.kind);
        k.ms += inside;
        k.n++;
        if (b.kind === "stall" && b.to - b.from > longest) longest = b.to - b.from;
      }
    }
    const kinds = [...per].sort((a, b) => b[1].ms - a[1].ms).map(([k, v]) => `${k} ${ms(v.ms / list.length)} (${ms(v.n / list.length)})`).join(", ");
    const whys = new Map();
    for (const m of list) if (m.why) whys.set(m.why, (whys.get(m.why) ?? 0) + 1);
    const why = [...whys].sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v}`).join(", ");
    lines.push(`${name} | ${list.length} | ${ms(mean(list.map((m) => m.to - m.from)))} | ${stages} | ${why} | ${kinds} | ${ms(longest)}`);
  }
  return lines;
}

/** The stretches (sorted by start) that overlap [from, to]. */
function* overlapping(busy, from, to) {
  // Stretches are short: those that may overlap start at most a second before.
  let lo = 0;
  let hi = busy.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (busy[mid].from < from - 1000) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < busy.length && busy[i].from < to; i++) if (busy[i].to > from) yield busy[i];
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const file = process.argv[2];
  const opt = (name) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? Number(process.argv[at + 1]) : null;
  };
  const from = opt("--from");
  const to = opt("--to");
  console.log(breakdown(file, opt("--min-holders") ?? 20, from === null && to === null ? null : { from: from ?? 0, to: to ?? Infinity }));
}
