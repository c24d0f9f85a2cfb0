// A bare sync-protocol client for benchmarks: thousands of them fit in one process
// because a watcher only looks for a marker in the frame text instead of parsing it.
import { readFileSync } from "node:fs";
import path from "node:path";
import { randomUUID } from "node:crypto";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { threadId } from "node:worker_threads";

/** The backend's own `ws`, for the bench's threads that have no other use for its require. */
export const WebSocket = createRequire(path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "backend", "package.json"))("ws");

/** Signs tokens for `sub` the way the backend's own auth library does. */
export async function tokenSigner(req, backend) {
  const { SignJWT, importPKCS8 } = req("jose");
  const env = JSON.parse(readFileSync(path.join(backend.dataDir, "env.json"), "utf8"));
  const key = await importPKCS8(env.JWT_PRIVATE_KEY, "RS256");
  return (sub) =>
    new SignJWT({}).setProtectedHeader({ alg: "RS256" }).setSubject(sub).setIssuedAt().setIssuer(backend.siteUrl).setAudience("convex").setExpirationTime("2h").sign(key);
}

/** `promise`, or after `ms` a failure saying `what` had not happened (`what` null: null instead). */
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => (what === null ? resolve(null) : reject(new Error(`${what} within ${ms / 1000} s`))), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const tsOf = (base64) => Buffer.from(base64, "base64").readBigUInt64LE(0);

// The backend bounds connections per source address, and a bench stands for many people on
// their own machines: each connection comes from its own loopback address (127.0.0.0/8),
// distinct across this process's threads too.
let opened = 0;
const ownAddress = (url) => {
  if (new URL(url).hostname !== "127.0.0.1") return undefined;
  const n = opened++;
  return `127.${100 + (threadId % 100)}.${Math.floor(n / 250) % 250}.${1 + (n % 250)}`;
};

/**
 * Opens one connection, authenticated when `token` is given, watching `queries`
 * ([udfPath, args] pairs). Resolves once the first transition (all results) arrived.
 */
export async function open(WebSocket, url, { token = null, queries = [] } = {}) {
  const ws = new WebSocket(`${url.replace("http", "ws")}/api/1.48.0/sync`, { perMessageDeflate: false, localAddress: ownAddress(url) });
  await new Promise((resolve, reject) => (ws.once("open", resolve), ws.once("error", reject)));
  const send = (m) => ws.send(JSON.stringify(m));
  const listeners = new Set();
  const replies = new Map();
  let lastTs = 0n;
  const tsWaiters = [];
  // Whatever waits on this connection fails once it closes, saying why, instead of waiting forever.
  let closed = null;
  const failures = new Set();
  const failing = (reject) => (closed ? (reject(closed), () => {}) : (failures.add(reject), () => failures.delete(reject)));
  ws.on("close", (code, reason) => {
    closed = new Error(`connection closed (${code}${reason.length ? `: ${reason}` : ""})`);
    for (const reject of failures) reject(closed);
    failures.clear();
  });
  ws.on("error", () => {}); // a close follows, and says it
  ws.on("message", (data) => {
    const text = data.toString();
    for (const l of listeners) l(text);
    if (text.startsWith('{"type":"Transition"')) {
      const m = /"endVersion":\{[^}]*"ts":"([^"]+)"/.exec(text);
      lastTs = tsOf(m[1]);
      for (let i = tsWaiters.length - 1; i >= 0; i--) if (tsWaiters[i].ts <= lastTs) tsWaiters.splice(i, 1)[0].resolve();
    } else if (text.includes('"MutationResponse"')) {
      const m = JSON.parse(text);
      replies.get(m.requestId)?.(m);
      replies.delete(m.requestId);
    }
  });
  send({ type: "Connect", sessionId: randomUUID(), connectionCount: 0, lastCloseReason: "InitialConnect", clientTs: Date.now() });
  if (token) send({ type: "Authenticate", tokenType: "User", value: token, baseVersion: 0 });
  const first = new Promise((resolve, reject) => {
    const settled = failing(reject);
    const l = (text) => text.startsWith('{"type":"Transition"') && (listeners.delete(l), settled(), resolve());
    listeners.add(l);
  });
  send({
    type: "ModifyQuerySet",
    baseVersion: 0,
    newVersion: 1,
    modifications: queries.map(([udfPath, args], queryId) => ({ type: "Add", queryId, udfPath, args: [args] })),
  });
  await first;
  let requestId = 0;
  return {
    ws,
    /** Resolves once a frame containing `marker` arrived. */
    sees(marker) {
      return new Promise((resolve, reject) => {
        const settled = failing(reject);
        const l = (text) => text.includes(marker) && (listeners.delete(l), settled(), resolve());
        listeners.add(l);
      });
    },
    /** Resolves once this connection was shown a transition at or after commit `ts`. */
    reaches(ts) {
      if (ts <= lastTs) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const settled = failing(reject);
        tsWaiters.push({ ts, resolve: () => (settled(), resolve()) });
      });
    },
    /**
     * A mutation's round trip as the client library counts it: until a transition at or after its commit.
     * `onCommit` hears the commit's timestamp as soon as the answer arrives.
     */
    mutate(udfPath, args, onCommit = null) {
      const id = requestId++;
      return new Promise((resolve, reject) => {
        const settled = failing(reject);
        replies.set(id, (m) => {
          if (!m.success) return settled(), reject(new Error(m.result));
          const ts = tsOf(m.ts);
          onCommit?.(ts);
          if (ts <= lastTs) settled(), resolve(m.result);
          else tsWaiters.push({ ts, resolve: () => (settled(), resolve(m.result)) });
        });
        send({ type: "Mutation", requestId: id, udfPath, args: [args] });
      });
    },
    close: () => ws.close(),
  };
}
