// LiveQueries over a pool whose runs wait until the test answers them.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const src = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "src");

/** Bundles the live-query bookkeeping under the test's own cache name (test files run side by side). */
export async function loadLiveQueries(cacheName) {
  const url = await bundle([path.join(src, "sync", "liveQueries.ts"), path.join(src, "keys.ts")], cacheName);
  const { LiveQueries, SMALL_WAVE } = await import(url("liveQueries"));
  const { encodeKey, prefixEnd } = await import(url("keys"));
  /** An index range holding one value. */
  const range = (table, index, value) => ({ table, index, lo: encodeKey([value]), hi: prefixEnd(encodeKey([value])) });
  return { LiveQueries, SMALL_WAVE, encodeKey, prefixEnd, range };
}

/** A LiveQueries whose runs are kept in `runs` for the test to answer; `commit` moves the latest snapshot. */
export function liveWorld(LiveQueries, fields, pool = {}) {
  let latest = 1n;
  const runs = [];
  const news = [];
  const live = new LiveQueries({
    pool: { runThen: (task, from, resolve, known, group, knownUses) => runs.push({ task, from, known, knownUses, resolve }), ...pool },
    latest: () => latest,
    fieldsOf: (_table, index) => fields[index],
    onNews: (user) => news.push(user),
  });
  const commit = (ts, writes) => {
    latest = ts;
    live.onCommit(ts, writes);
  };
  return { live, runs, news, commit };
}

export const tick = () => new Promise((r) => setImmediate(r));
