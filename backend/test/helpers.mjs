// Shared pieces of the backend tests: the fixture functions, clients and polling.
import { MessageChannel } from "node:worker_threads";
import path from "node:path";
import { mkdirSync, readFileSync } from "node:fs";
import net from "node:net";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "esbuild";
import WebSocket from "ws";
import { ConvexClient, ConvexHttpClient } from "convex/browser";

const here = path.dirname(fileURLToPath(import.meta.url));
export const FIXTURES = path.join(here, "fixtures", "convex");

/**
 * Bundles source files so that a test can import them, into a cache folder beside the
 * packages they import; returns the importable URL of an entry by its base name.
 */
export async function bundle(entryPoints, cacheName, { splitting = false } = {}) {
  const out = path.join(here, "..", "node_modules", ".cache", cacheName);
  mkdirSync(out, { recursive: true });
  await build({
    entryPoints,
    outdir: out,
    bundle: true,
    // Entries sharing a module share one copy of it (and of its state).
    splitting,
    platform: "node",
    format: "esm",
    packages: "external",
    outExtension: { ".js": ".mjs" },
    entryNames: "[name]",
    logLevel: "silent",
  });
  return (name) => pathToFileURL(path.join(out, `${name}.mjs`)).href;
}

/**
 * A runtime over `store` with the fixture functions, called in-process: no server, no
 * live queries. `modules` holds the bundled `Runtime` and `Functions` classes.
 */
export async function fixtureRuntime({ Runtime, Functions }, store, dir, options = {}) {
  const functions = await Functions.load(FIXTURES, path.join(dir, "bundle"));
  store.applySchema(functions.schema.tables);
  return new Runtime({
    store,
    functions,
    filesDir: path.join(dir, "files"),
    apiUrl: "http://127.0.0.1:1",
    secret: Buffer.alloc(32),
    onCommit: () => {},
    log: () => {},
    ...options,
  });
}

export function client(url) {
  return new ConvexClient(url, { webSocketConstructor: WebSocket, unsavedChangesWarning: false });
}

export function httpClient(url) {
  return new ConvexHttpClient(url);
}

/** Posts each message through a real MessagePort, in order, and resolves with what `receive` makes of each, in order. */
export async function throughPort(messages, receive) {
  const { port1, port2 } = new MessageChannel();
  const got = [];
  // A failed check inside `receive` fails the test rather than leaving it waiting forever.
  const done = new Promise((resolve, reject) =>
    port2.on("message", (m) => {
      try {
        got.push(receive(m));
      } catch (e) {
        reject(e);
        return;
      }
      if (got.length === messages.length) resolve();
    }),
  );
  for (const m of messages) port1.postMessage(m);
  try {
    await done;
  } finally {
    port1.close();
    port2.close();
  }
  return got;
}

/** Resolves with the first value of `get()` that `ok` accepts, polling every 10 ms. */
export async function until(get, ok, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await get();
    if (ok(last)) return last;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`condition not met within ${timeoutMs} ms; last value: ${JSON.stringify(last)}`);
}

/** Collects the values a live query pushes. */
export function watch(c, name, args) {
  const values = [];
  const unsubscribe = c.onUpdate(name, args, (v) => values.push(v));
  return { values, unsubscribe, latest: () => values[values.length - 1] };
}

export async function signUp(c, email, password = "correct horse 1") {
  const { tokens } = await c.action("auth:signIn", { provider: "password", params: { email, password, flow: "signUp", name: email } });
  return tokens;
}

/** The part of a failure message that `errorText` shows: after the last "Error:" on the first line. */
export function errorText(e) {
  const first = String(e?.message ?? e).split("\n")[0];
  const at = first.lastIndexOf("Error:");
  return at < 0 ? first : first.slice(at + "Error:".length).trim();
}

/**
 * A bare protocol socket that keeps every frame it receives. `autoPong: false` makes
 * it a client whose frames are lost with its socket: it never proves receiving them.
 * `localAddress` (a loopback address such as 127.0.0.9) makes it a source of its own.
 */
export async function rawSocket(url, name, { autoPong = true, origin, localAddress } = {}) {
  const ws = new WebSocket(`${url.replace("http", "ws")}/api/1.48.0/sync`, { autoPong, ...(origin ? { origin } : {}), ...(localAddress ? { localAddress } : {}) });
  const frames = [];
  const waiters = [];
  ws.on("message", (d) => {
    frames.push(JSON.parse(String(d)));
    for (const w of [...waiters]) w();
  });
  /** How the socket ended: its close code and the reason's bytes. */
  const closed = new Promise((resolve) => ws.once("close", (code, reason) => resolve({ code, reason })));
  await new Promise((resolve, reject) => (ws.once("open", resolve), ws.once("error", reject)));
  ws.on("error", () => {});
  const send = (m) => ws.send(JSON.stringify(m));
  /** The first frame from index `from` on that `pred` accepts, waiting for it if need be. */
  const next = (pred, from = 0, timeoutMs = 5000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${name}: no matching frame; got ${JSON.stringify(frames).slice(0, 400)}`)), timeoutMs);
      const check = () => {
        const found = frames.slice(from).find(pred);
        if (!found) return;
        clearTimeout(timer);
        waiters.splice(waiters.indexOf(check), 1);
        resolve(found);
      };
      waiters.push(check);
      check();
    });
  const connect = (sessionId, connectionCount = 0) =>
    send({ type: "Connect", sessionId, connectionCount, lastCloseReason: connectionCount ? "closed" : "InitialConnect", clientTs: Date.now() });
  return { ws, frames, send, next, connect, closed };
}

/** A bare protocol socket subscribed to `queries` ([udfPath, args] pairs), once their first results arrived; `options` as for `rawSocket`. */
export async function subscribedSocket(url, name, queries, options = {}) {
  const c = await rawSocket(url, name, options);
  c.connect(crypto.randomUUID());
  c.send({
    type: "ModifyQuerySet",
    baseVersion: 0,
    newVersion: 1,
    modifications: queries.map(([udfPath, args], queryId) => ({ type: "Add", queryId, udfPath, args: [args] })),
  });
  await c.next((f) => f.type === "Transition" && f.endVersion.querySet === 1);
  return c;
}

/** A commit timestamp as the protocol sends it (base64 of 8 little-endian bytes). */
export const tsOf = (base64) => Buffer.from(base64, "base64").readBigUInt64LE(0);

/**
 * A loopback TCP relay in front of the backend. It passes bytes untouched (so the
 * client's own socket answers the server's pings), and can cut every connection,
 * optionally at the first server frame that contains `marker`, which is then lost.
 */
export async function relay(port) {
  const pairs = new Set();
  let cutAt = null;
  let cuts = 0;
  const cutAll = () => {
    cuts++;
    for (const [a, b] of pairs) (a.destroy(), b.destroy());
    pairs.clear();
  };
  const server = net.createServer((inbound) => {
    const outbound = net.connect(port, "127.0.0.1");
    const pair = [inbound, outbound];
    pairs.add(pair);
    const end = () => (pairs.delete(pair), inbound.destroy(), outbound.destroy());
    inbound.on("data", (d) => outbound.write(d));
    outbound.on("data", (d) => {
      if (cutAt && d.includes(cutAt)) {
        cutAt = null;
        return cutAll();
      }
      inbound.write(d);
    });
    for (const s of pair) (s.on("close", end), s.on("error", end));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    /** How many times the connections were cut. */
    get cuts() {
      return cuts;
    },
    cutAll,
    /** Cuts every connection instead of delivering the next server data that contains `marker`. */
    cutAt: (marker) => (cutAt = Buffer.from(marker)),
    close: () => (cutAll(), new Promise((resolve) => server.close(resolve))),
  };
}

export const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
const sortedTimes = (times) => [...times].sort((x, y) => x - y);

/**
 * Two legitimate members in `space`: one sends a message every 100 ms, the other
 * watches the space's newest messages. `measure(ms)` resolves with the sorted times
 * from each send to its acknowledgement (`ack`) and to the watcher seeing it (`seen`);
 * `lost()` lists acknowledged messages the server no longer has. With `signedIn`
 * both have accounts of their own and are signed in.
 */
export async function pair(url, space, { signedIn = false } = {}) {
  const sender = client(url);
  const watcher = client(url);
  if (signedIn) {
    for (const [c, who] of [[sender, "sender"], [watcher, "watcher"]]) {
      const { token } = await signUp(c, `${who}-${crypto.randomUUID()}@example.com`);
      c.setAuth(async () => token);
    }
  }
  const seenAt = new Map();
  watcher.onUpdate("messages:list", { space, limit: 50 }, (list) => {
    const now = performance.now();
    for (const m of list) if (!seenAt.has(m.body)) seenAt.set(m.body, now);
  });
  await sender.mutation("messages:send", { space, body: "warm" });
  await until(() => seenAt.has("warm"), Boolean, 10000);
  const acknowledged = [];
  let n = 0;
  return {
    async measure(ms) {
      const sent = [];
      const acks = [];
      const replies = [];
      for (const end = performance.now() + ms; performance.now() < end; ) {
        const body = `pair-${n++}`;
        const t0 = performance.now();
        sent.push([body, t0]);
        replies.push(
          sender.mutation("messages:send", { space, body }).then(() => {
            acks.push(performance.now() - t0);
            acknowledged.push(body);
          }),
        );
        await new Promise((r) => setTimeout(r, 100));
      }
      await Promise.all(replies);
      await until(() => sent.every(([body]) => seenAt.has(body)), Boolean, 30000);
      return { ack: sortedTimes(acks), seen: sortedTimes(sent.map(([body, t0]) => seenAt.get(body) - t0)) };
    },
    async lost() {
      const stored = new Set((await httpClient(url).query("messages:list", { space })).map((m) => m.body));
      return acknowledged.filter((body) => !stored.has(body));
    },
    close: () => Promise.all([sender.close(), watcher.close()]),
  };
}

/**
 * Fails unless the pair's 90th percentiles under attack stay within `factor` times
 * those of its baseline (taken as at least 50 ms: a quiet loopback round trip is
 * noise) and no single call took four times that. A starved pair is slow throughout;
 * one late sample among thirty is the machine's scheduler, not the attack.
 */
export function assertKeptGoing(base, during, factor = 5) {
  const figures = ["ack", "seen"]
    .map((k) => `${k} p90 ${percentile(base[k], 0.9).toFixed(0)} -> ${percentile(during[k], 0.9).toFixed(0)} ms, max ${percentile(during[k], 1).toFixed(0)} ms`)
    .join(", ");
  for (const k of ["ack", "seen"]) {
    const limit = factor * Math.max(50, percentile(base[k], 0.9));
    if (!(percentile(during[k], 0.9) <= limit && percentile(during[k], 1) <= 4 * limit)) throw new Error(`the pair slowed down: ${figures}`);
  }
  return figures;
}

/** The resident memory of process `pid` in MiB. */
export const residentMiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
