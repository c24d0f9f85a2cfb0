// A transition's large shared parts go to the socket as they are kept, between chunks
// holding the text around them: the chunks together are the one frame the client reads,
// every large part is written from where it is kept (never copied into the frame), and
// the connection hears once, after the last chunk, that the frame was written.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Receiver } from "ws";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (f) => path.join(here, "..", "src", ...f.split("/"));
const url = await bundle([src("sync/session.ts"), src("runtime/textBytes.ts")], "kivo-frame-chunks-test", { splitting: true });
const { Session, BY_REFERENCE_BYTES, CHUNKED_FROM } = await import(url("session"));
const { writeText } = await import(url("textBytes"));

/** A connection whose socket keeps what each write was given. */
function connection() {
  const writes = [];
  const ws = { OPEN: 1, readyState: 1, bufferedAmount: 0, pause() {}, resume() {}, ping() {} };
  const socket = { cork() {}, uncork() {}, write: (bytes, done) => writes.push({ bytes, done }), once() {} };
  return { session: new Session(ws, socket, { log() {}, markPending() {}, caughtUp() {}, drop() {} }), writes };
}

const big = (c, n = BY_REFERENCE_BYTES) => Buffer.from(`"${c.repeat(n - 2)}"`);
const message = (...parts) => ({ parts, size: parts.reduce((n, p) => n + (typeof p === "object" && !Buffer.isBuffer(p) ? p.size : Buffer.byteLength(p)), 0) });

test("a transition's large parts are written as they are kept, the chunks together one frame", () => {
  const page = big("p", 90_000);
  const piece = big("é", BY_REFERENCE_BYTES + 1);
  const small = Buffer.from('"s"');
  const justUnder = Buffer.from(`"${"u".repeat(BY_REFERENCE_BYTES - 3)}"`);
  for (const [what, parts, kept] of [
    ["only small parts", ['{"v":[', small, ",", justUnder, "]}"], []],
    ["one page between texts", ['{"v":', page, "}"], [page]],
    ["the page first and last", [page, ",", page], [page, page]],
    ["two large parts side by side", ["[", page, piece, "]"], [page, piece]],
    ["within a result's parts", ['{"m":[', message("[", small, ",", piece, ",", small, "]"), "],", page, "}"], [piece, page]],
    ["a message too short to be cut", ["[", piece, ",", Buffer.from(`"${"x".repeat(CHUNKED_FROM - piece.length - 10)}"`), "]"], []],
  ]) {
    const { session, writes } = connection();
    const m = message(...parts);
    session.sendBytes(m);
    const whole = Buffer.alloc(m.size);
    writeText(whole, 0, m);
    // As a client's socket library reads it.
    const got = [];
    const receiver = new Receiver({ isServer: false });
    receiver.on("message", (data, isBinary) => got.push({ text: data.toString(), isBinary }));
    for (const w of writes) receiver.write(w.bytes);
    assert.deepEqual(got, [{ text: whole.toString(), isBinary: false }], what);
    assert.deepEqual(
      writes.filter((w) => w.bytes.length >= BY_REFERENCE_BYTES && kept.includes(w.bytes)).map((w) => w.bytes),
      kept,
      `${what}: each large part written from where it is kept`,
    );
    const copied = writes.filter((w) => !kept.includes(w.bytes)).reduce((n, w) => n + w.bytes.length, 0);
    const header = m.size < 126 ? 2 : m.size < 65536 ? 4 : 10;
    assert.equal(copied, header + m.size - kept.reduce((n, p) => n + p.length, 0), `${what}: no large part copied`);
    assert.deepEqual(writes.map((w) => typeof w.done), [...writes.slice(1).map(() => "undefined"), "function"], `${what}: told once, after the last chunk`);
  }
});

test("a frame's slab is let go once its last chunk is written, and a connection with output queued writes from buffers of its own", () => {
  const { session, writes } = connection();
  const m = message("[", big("a", CHUNKED_FROM), "]");
  session.sendBytes(m);
  assert.equal(writes.length, 3);
  assert.equal(session.output.idle, false, "the frame is queued until written");
  writes[2].done();
  assert.equal(session.output.idle, true);
  session.sendBytes(m);
  assert.equal(writes[3].bytes.buffer, writes[0].bytes.buffer, "cut from the same slab");
  // Output still queued: the text around the part is a buffer of its own, not the slab's.
  session.sendBytes(m);
  assert.notEqual(writes[6].bytes.buffer, writes[0].bytes.buffer);
  assert.equal(writes[7].bytes, writes[1].bytes, "the large part as it is kept");
});
