// Values wide rather than deep or long: millions of small arrays side by side, inside
// every bound of bytes and depth. Whether sent as a call, a query, an ignored event
// or an HTTP body, they are refused off the thread that serves everyone, with a
// clear error, and the pair beside them keeps its pace.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { FIXTURES, pair, assertKeptGoing, residentMiB } from "./helpers.mjs";

// The attacker is a process of its own, so that building and sending its frames never
// delays the pair's clients. It prints each refusal as a line of JSON, and stops when
// told so on its input.
const ATTACKER = `
const [url, wsPath] = process.argv.slice(1);
const WebSocket = require(wsPath);
const wide = "[" + "[[1]],".repeat(1_400_000) + "[[1]]]";
const frames = {
  mutation: '{"type":"Mutation","requestId":1,"udfPath":"messages:send","args":[{"space":"w","body":' + wide + '}]}',
  query: '{"type":"ModifyQuerySet","baseVersion":0,"newVersion":1,"modifications":[{"type":"Add","queryId":0,"udfPath":"messages:list","args":[{"space":' + wide + '}]}]}',
  event: '{"type":"Event","eventType":"x","event":' + wide + '}',
};
const body = '{"path":"messages:send","args":{"space":"w","body":' + wide + '}}';
let stop = false;
process.stdin.on("data", () => (stop = true));
const refused = (kind, error) => process.stdout.write(JSON.stringify([kind, error]) + "\\n");
(async () => {
  while (!stop) {
    for (const [kind, frame] of Object.entries(frames)) {
      const ws = new WebSocket(url.replace("http", "ws") + "/api/1.48.0/sync");
      ws.on("error", () => {});
      await new Promise((r) => ws.once("open", r));
      const answer = new Promise((r) => ws.on("message", (d) => { const m = JSON.parse(String(d)); if (m.type === "FatalError") r(m.error); }));
      ws.send(JSON.stringify({ type: "Connect", sessionId: crypto.randomUUID(), connectionCount: 0, lastCloseReason: "InitialConnect", clientTs: 0 }));
      ws.send(frame);
      refused(kind, await answer);
      ws.terminate();
      // One at a time with a pause: what is measured is the server's cost, not a machine out of cores.
      await new Promise((r) => setTimeout(r, 300));
    }
    const res = await fetch(url + "/api/mutation", { method: "POST", body });
    refused("http", res.status + " " + (await res.json()).message);
  }
  process.exit(0);
})();
`;

test("wide values are refused without stalling anyone, on the socket and over HTTP", { timeout: 180_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  let p;
  try {
    p = await pair(b.url, "pair");
    const base = await p.measure(2000);
    const before = residentMiB(b.pid);
    const attacker = spawn(process.execPath, ["-e", ATTACKER, b.url, createRequire(import.meta.url).resolve("ws")], { stdio: ["pipe", "pipe", "inherit"] });
    let printed = "";
    attacker.stdout.on("data", (d) => (printed += d));
    const exited = new Promise((resolve) => attacker.once("exit", resolve));
    const during = await p.measure(6000);
    attacker.stdin.write("stop\n");
    await exited;
    const refusals = printed.trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));
    const grew = residentMiB(b.pid) - before;
    // A wider margin than elsewhere: receiving and scanning 8 MiB frames takes cores a loaded machine lacks,
    // where a parse on the main thread stalled everyone for seconds.
    const figures = assertKeptGoing(base, during, 8);
    console.log(`${figures} during ${refusals.length} wide values; resident memory ${grew.toFixed(0)} MiB higher`);
    assert.ok(refusals.length >= 4, `only ${refusals.length} wide values were sent`);
    for (const [name, error] of refusals) assert.match(error, /^(400 )?Too many values in one message: the limit is 100,000\.$/, name);
    assert.deepEqual(await p.lost(), []);
  } finally {
    await p?.close();
    await b.stop();
  }
});
