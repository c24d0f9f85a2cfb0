// Documents as a function reads them, by id, streamed and paged: whatever they hold
// (encoded bytes, integers and special floats, or plain JSON), the value the function
// gets is the stored one, made of plain objects, and its own to change.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

test("a document read back every way is the stored value, plain, and the reader's own", async () => {
  const c = httpClient(b.url);
  const bytes = new Uint8Array([0, 1, 254, 255]).buffer;
  for (const [what, value] of [
    ["plain JSON", { a: [1, { b: "x" }], c: null, d: true, e: 1.5 }],
    ['a string holding "$', { note: 'costs "$5", {"$integer": "AQ=="}' }],
    ["an integer", { n: 5n, deep: [{ m: -7n }] }],
    ["bytes", { b: bytes }],
    ["special floats", { nan: NaN, negZero: -0, inf: Infinity }],
    ["encoded and plain side by side", [{ plain: "x" }, { n: 1n }]],
    ["a bare string", "just text"],
  ]) {
    const tag = `t-${what}`;
    await c.mutation("kept:keep", { tag, value });
    const read = await c.query("kept:readBack", { tag, paginationOpts: { numItems: 5, cursor: null } });
    for (const way of ["streamed", "got", "paged", "again"]) {
      assert.deepStrictEqual(read[way].value, value, `${what}: ${way}`);
      assert.equal(read[way].shaped, true, `${what}: ${way} made of plain objects and arrays`);
    }
  }
});
