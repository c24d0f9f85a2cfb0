// Clients that take more than their share: sockets that stop reading, that never
// answer pings, or that send calls faster than they are served. Each costs the server
// a bounded amount, and a pair of members beside them keeps its pace and its messages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, httpClient, rawSocket, subscribedSocket, until, watch, pair, assertKeptGoing, residentMiB } from "./helpers.mjs";

const health = async (b) => (await fetch(`${b.url}/health`)).json();

/** Samples the backend's resident memory until `stop()`, which returns its peak growth in MiB. */
function memoryPeak(b) {
  const start = residentMiB(b.pid);
  let peak = start;
  const timer = setInterval(() => (peak = Math.max(peak, residentMiB(b.pid))), 100);
  return () => (clearInterval(timer), peak - start);
}

test("sockets that stop reading a busy list are ended; memory stays bounded and the pair keeps going", { timeout: 90_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const space = "busy";
  const reader = client(b.url);
  let p;
  try {
    // A list of about a megabyte that every message of the pair changes, held by a member who reads.
    await httpClient(b.url).mutation("messages:fill", { space, count: 2000, size: 500 });
    const list = watch(reader, "messages:list", { space });
    await until(() => list.values.length, Boolean, 10000);
    p = await pair(b.url, space);
    const base = await p.measure(2000);
    const grown = memoryPeak(b);
    const slow = await Promise.all([0, 1, 2, 3].map((i) => subscribedSocket(b.url, `slow ${i}`, [["messages:list", { space }]])));
    for (const s of slow) s.ws._socket.pause();
    const during = await p.measure(12000);
    await until(() => health(b), (h) => h.connections === 3, 10000);
    const growth = grown();
    const figures = assertKeptGoing(base, during);
    console.log(`${figures}; resident memory peaked ${growth.toFixed(0)} MiB higher`);
    assert.ok(growth < 150, `resident memory peaked ${growth.toFixed(0)} MiB higher with four sockets not reading`);
    assert.equal((b.output().match(/socket closed: Too far behind/g) ?? []).length, 4, b.output().slice(-2000));
    assert.deepEqual(await p.lost(), []);
    // The member who reads still follows the list.
    await until(() => list.latest().length, (n) => n === 2000 + 1 + (base.ack.length + during.ack.length), 10000);
  } finally {
    await p?.close();
    await reader.close();
    await b.stop();
  }
});

test("a socket that stops answering pings is ended with the reason; one that answers stays", { timeout: 30_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES, env: { KIVO_PING_MS: "1500" } });
  const answering = client(b.url);
  try {
    const silent = await rawSocket(b.url, "silent", { autoPong: false });
    silent.connect(crypto.randomUUID());
    const { code, reason } = await silent.closed;
    assert.equal(code, 1008);
    assert.match(String(reason), /No answer to pings/);
    // Two more ping intervals: the client that answers is still there.
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal((await answering.mutation("messages:send", { space: "alive", body: "still here" })).length > 0, true);
    assert.equal((await health(b)).connections, 1);
    assert.equal(b.output().match(/socket closed: No answer to pings/g).length, 1, "only the silent socket was ended");
  } finally {
    await answering.close();
    await b.stop();
  }
});

test("calls written back to back faster than they are served wait in the sender, not in the server", { timeout: 90_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  let p;
  let flood;
  try {
    p = await pair(b.url, "pair");
    const base = await p.measure(2000);
    const grown = memoryPeak(b);
    flood = await rawSocket(b.url, "flood");
    flood.connect(crypto.randomUUID());
    for (let i = 1; i <= 200_000; i++) {
      flood.ws.send(`{"type":"Mutation","requestId":${i},"udfPath":"messages:send","args":[{"space":"flood","body":"f${i}"}]}`);
    }
    const during = await p.measure(6000);
    const growth = grown();
    const answered = flood.frames.filter((f) => f.type === "MutationResponse");
    const figures = assertKeptGoing(base, during);
    console.log(`${figures}; ${answered.length} of the flood answered; resident memory peaked ${growth.toFixed(0)} MiB higher`);
    assert.ok(answered.length > 100, `only ${answered.length} of the flood were answered`);
    assert.deepEqual(
      answered.slice(0, 100).map((f) => f.requestId),
      Array.from({ length: 100 }, (_, i) => i + 1),
      "the flood's calls are answered in order",
    );
    assert.ok(growth < 60, `resident memory peaked ${growth.toFixed(0)} MiB higher`);
    assert.deepEqual(await p.lost(), []);
  } finally {
    flood?.ws.terminate();
    await p?.close();
    await b.stop();
  }
});

test("a socket that stops reading for a while gets every transition whole and in order, beside sockets that keep up", { timeout: 60_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const space = "paused";
  const sockets = [];
  try {
    // A list of about a hundred kilobytes: more than the system's buffers hold for the
    // paused socket are sent, while the others' frames are written and let go.
    await httpClient(b.url).mutation("messages:fill", { space, count: 300, size: 300 });
    const query = [["messages:list", { space }]];
    for (let i = 0; i < 4; i++) sockets.push(await subscribedSocket(b.url, `reader ${i}`, query));
    const [slow, ...fast] = sockets;
    slow.ws._socket.pause();
    const sender = httpClient(b.url);
    for (let i = 0; i < 80; i++) await sender.mutation("messages:send", { space, body: `after pause ${i}`.padEnd(300, "y") });
    const full = (f) => f.type === "Transition" && f.modifications.some((m) => m.value?.length === 380);
    const last = await Promise.all(fast.map((s) => s.next(full, 0, 20000)));
    slow.ws._socket.resume();
    const caughtUp = await slow.next(full, 0, 20000);
    for (const s of sockets) {
      const transitions = s.frames.filter((f) => f.type === "Transition");
      // Each starts where the one before ended, and its list only grows, newest first.
      for (let i = 1; i < transitions.length; i++) {
        assert.deepEqual(transitions[i].startVersion, transitions[i - 1].endVersion);
        const [before, after] = [transitions[i - 1], transitions[i]].map((t) => t.modifications.find((m) => m.value)?.value ?? null);
        if (before && after) assert.deepEqual(after.slice(after.length - before.length), before);
      }
    }
    for (const f of last) assert.deepEqual(f.modifications, caughtUp.modifications);
  } finally {
    for (const s of sockets) s.ws.terminate();
    await b.stop();
  }
});
