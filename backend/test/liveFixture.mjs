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

/** Bundles the live queries with what brings connections up to date, under the test's own cache name. */
export async function loadConnections(cacheName) {
  const sync = (name) => path.join(src, "sync", `${name}.ts`);
  const url = await bundle([sync("updates"), sync("liveQueries"), sync("session"), sync("wire")], cacheName, { splitting: true });
  const { Updates } = await import(url("updates"));
  const { LiveQueries } = await import(url("liveQueries"));
  const { Session, QueryRef } = await import(url("session"));
  const { queryResultText } = await import(url("wire"));
  return { Updates, LiveQueries, Session, QueryRef, queryResultText };
}

/**
 * A connection over a socket that takes each frame at once and hands it, parsed, to
 * `onFrame`; `drained()` empties its output and tells what waited for that.
 */
export function fakeConnection(Session, updates, onFrame) {
  let drain = null;
  const ws = { OPEN: 1, readyState: 1, bufferedAmount: 0, pause() {}, resume() {}, ping() {} };
  // A frame may come in several writes (its large parts as they are kept).
  let held = Buffer.alloc(0);
  const socket = {
    cork() {},
    uncork() {},
    write(bytes, done) {
      held = Buffer.concat([held, bytes]);
      while (held.length >= 2) {
        const n = held[1] & 0x7f;
        const at = n === 127 ? 10 : n === 126 ? 4 : 2;
        if (held.length < at) break;
        const size = n === 127 ? Number(held.readBigUInt64BE(2)) : n === 126 ? held.readUInt16BE(2) : n;
        if (held.length < at + size) break;
        onFrame(JSON.parse(held.subarray(at, at + size).toString()));
        held = held.subarray(at + size);
      }
      done?.();
      return true;
    },
    once(_event, fn) {
      drain = fn;
    },
  };
  const session = new Session(ws, socket, { log() {}, markPending: (s, owed) => updates.markPending(s, owed), caughtUp: (s) => updates.markPending(s), drop() {} });
  const drained = () => {
    ws.bufferedAmount = 0;
    drain?.();
  };
  return { session, ws, drained };
}

/** A LiveQueries whose runs are kept in `runs` for the test to answer; `commit` moves the latest snapshot. */
export function liveWorld(LiveQueries, fields, pool = {}) {
  let latest = 1n;
  const runs = [];
  const news = [];
  const live = new LiveQueries({
    pool: { runThen: (task, from, resolve, known, group, knownUses, again) => runs.push({ task, from, known, knownUses, resolve, again }), ...pool },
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
