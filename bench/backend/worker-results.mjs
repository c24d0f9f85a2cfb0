// What a query worker posts back per run, as a rail's run looks: the result text, and
// the list of shared parts it used (a few per space) sent every time, or left out when
// it is the list of the run before (its key instead, made by hashing the list).
// Prints the time per message to serialise and deliver through a MessagePort, and to
// hash the list on the worker's side.
//   node bench/backend/worker-results.mjs [--spaces 6] [--messages 20000]
import { MessageChannel } from "node:worker_threads";
import { createHash, randomBytes } from "node:crypto";
import os from "node:os";

const arg = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const spaces = arg("--spaces", 6);
const messages = arg("--messages", 20_000);
const id = () => randomBytes(16).toString("hex");
const user = id();

// The rail's list, then per space its own row, its recent messages and who is there.
const keys = [JSON.stringify(["railRows:spaces", { userId: user }])];
for (let i = 0; i < spaces; i++) {
  const spaceId = id();
  keys.push(JSON.stringify(["railRows:own", { spaceId, userId: user, readMark: id() }]));
  keys.push(JSON.stringify(["spaces:recent", { spaceId }]));
  keys.push(JSON.stringify(["spaces:presence", { spaceId }]));
}
const uses = keys.map((key, i) => ({ key, ts: 1_700_000_000_000_000n + BigInt(i), reads: null, digest: undefined }));
const rows = Array.from({ length: spaces }, () => ({ spaceId: id(), name: "a space name", unread: 3, mentioned: false, last: { at: 1_700_000_000_000, by: id() } }));
const json = JSON.stringify({ spaces: rows });
const result = (shared) => ({ ts: 1_700_000_000_000_100n, outcome: { ok: true, json }, journal: null, ...shared });

function usesKeyOf(list) {
  let text = "";
  for (const u of list) text += `${u.key}\n${u.ts}\n`;
  return createHash("sha1").update(text).digest("base64");
}

/** Microseconds per message: posted in batches of 8 (as the worker does) and received. */
async function postTime(message) {
  const { port1, port2 } = new MessageChannel();
  // Copies: the serialiser writes an object met twice in one message only once.
  const batch = { type: "results", results: Array.from({ length: 8 }, () => structuredClone(message)), done: false };
  const rounds = Math.ceil(messages / 8);
  let got = 0;
  const done = new Promise((resolve) => port2.on("message", () => ++got === rounds && resolve()));
  const start = process.hrtime.bigint();
  for (let i = 0; i < rounds; i++) port1.postMessage(batch);
  await done;
  const us = Number(process.hrtime.bigint() - start) / 1000 / (rounds * 8);
  port1.close();
  port2.close();
  return us;
}

function cloneTime(message) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < messages; i++) structuredClone(message);
  return Number(process.hrtime.bigint() - start) / 1000 / messages;
}

function hashTime() {
  const start = process.hrtime.bigint();
  for (let i = 0; i < messages; i++) usesKeyOf(uses);
  return Number(process.hrtime.bigint() - start) / 1000 / messages;
}

const listed = result({ usesKey: usesKeyOf(uses), shared: uses });
const leftOut = result({ usesKey: usesKeyOf(uses) });
const figures = { listed: { clone: [], post: [] }, leftOut: { clone: [], post: [] }, hash: [] };
// Alternated, so that a busy moment on the machine falls on both.
for (let round = 0; round < 5; round++) {
  for (const [name, m] of [["listed", listed], ["leftOut", leftOut]]) {
    figures[name].clone.push(cloneTime(m));
    figures[name].post.push(await postTime(m));
  }
  figures.hash.push(hashTime());
}
const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1].toFixed(2);
console.log(`load average ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}; ${uses.length} shared parts, result ${json.length} bytes, ${messages} messages x 5 rounds (median)`);
console.log(`listed in full : structuredClone ${median(figures.listed.clone)} us, posted+received ${median(figures.listed.post)} us per result`);
console.log(`left out (key) : structuredClone ${median(figures.leftOut.clone)} us, posted+received ${median(figures.leftOut.post)} us per result`);
console.log(`the list's key : ${median(figures.hash)} us per run (worker side)`);
