// How many query workers may run while the thread that ships their results is busy:
// all of them while it has room, fewer as it fills, never none.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "threadLoad.ts")], "kivo-thread-load-test");
const { workersAllowed, smoothed } = await import(url("threadLoad"));

test("workers allowed by the shipping thread's load", () => {
  for (const [size, busy, want] of [
    [4, 0, 4],
    // Half busy, as the thread runs while a thousand members chat: every worker runs.
    [4, 0.6, 4],
    [4, 0.85, 4],
    [4, 0.89, 3],
    [4, 0.97, 1],
    [4, 1, 1],
    [1, 1, 1],
    [1, 0, 1],
  ]) {
    assert.equal(workersAllowed(size, busy), want, `size ${size}, busy ${busy}`);
  }
  // Never more as the load grows.
  let last = Infinity;
  for (let busy = 0; busy <= 1; busy += 0.01) {
    const n = workersAllowed(7, busy);
    assert.ok(n <= last && n >= 1, `busy ${busy}: ${n}`);
    last = n;
  }
});

test("one busy window does not hold workers back; a thread busy window after window does", () => {
  let busy = 0.5;
  busy = smoothed(busy, 1);
  assert.equal(workersAllowed(3, busy), 3, `after one full window: ${busy}`);
  for (let i = 0; i < 10; i++) busy = smoothed(busy, 1);
  assert.ok(workersAllowed(3, busy) < 3, `after eleven full windows: ${busy}`);
  // And it frees them again once the thread idles.
  for (let i = 0; i < 10; i++) busy = smoothed(busy, 0.2);
  assert.equal(workersAllowed(3, busy), 3, `after ten idle windows: ${busy}`);
});
