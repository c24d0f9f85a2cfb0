// Frames cut from shared slabs: a frame's bytes stay as written until its socket is
// done with them, however many frames are cut after it, and the slabs held by frames
// still waiting on their sockets stay within the bound.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "sync", "frameArena.ts")], "kivo-frame-arena-test");
const { FrameArena } = await import(url("frameArena"));

const limits = { slabBytes: 1024, maxSlabs: 3, keepFree: 1 };
const fill = (frame, mark) => frame.bytes.fill(mark);
const intact = (frame, mark) => frame.bytes.every((b) => b === mark);

test("frames waiting on their sockets keep their bytes while later frames are cut and earlier ones let go", () => {
  const arena = new FrameArena(limits);
  const held = [];
  // Frames of every size up to the largest cut from a slab, some let go at once, as fast sockets do.
  for (let i = 0; i < 200; i++) {
    const size = 1 + ((i * 37) % 256);
    const frame = arena.take(size);
    assert.equal(frame.bytes.length, size);
    fill(frame, i % 251);
    if (i % 3 === 0) held.push({ frame, mark: i % 251 });
    else frame.done?.();
    // A held frame is let go only after a few more were cut.
    if (held.length > 8) held.shift().frame.done?.();
    for (const h of held) assert.ok(intact(h.frame, h.mark), `frame ${h.mark} kept its bytes at step ${i}`);
  }
  assert.ok(arena.stats().live <= limits.maxSlabs);
});

test("past the bound on slabs held, frames get buffers of their own; slabs let go are used again", () => {
  const arena = new FrameArena(limits);
  // Slow sockets hold one frame in every slab.
  const held = [];
  for (let i = 0; i < 16; i++) held.push(arena.take(256));
  assert.equal(arena.stats().live, limits.maxSlabs);
  const own = held.filter((f) => f.done === null);
  assert.equal(own.length, 16 - 4 * limits.maxSlabs, "frames past three full slabs are allocated on their own");
  const slabs = new Set(held.filter((f) => f.done).map((f) => f.bytes.buffer));
  assert.equal(slabs.size, limits.maxSlabs);
  for (const f of held) f.done?.();
  // All let go: one is kept free for the next frames, the others are left to the collector.
  assert.deepEqual(arena.stats(), { live: 0, free: 1 });
  const next = [];
  for (let i = 0; i < 4; i++) next.push(arena.take(256));
  assert.ok(next.every((f) => f.done && slabs.has(f.bytes.buffer) && f.bytes.buffer === next[0].bytes.buffer), "cut from the slab kept");
  assert.ok(arena.take(256).done, "a new slab is made again once under the bound");
});

test("a frame too large for a slab to hold several is a buffer of its own", () => {
  const arena = new FrameArena(limits);
  const frame = arena.take(limits.slabBytes / 4 + 1);
  assert.equal(frame.done, null);
  assert.equal(frame.bytes.length, limits.slabBytes / 4 + 1);
  assert.deepEqual(arena.stats(), { live: 0, free: 0 });
});
