// Document ids: the table is read back from the id, a mistyped id is refused, and
// ids made later sort later (new documents go to the end of the documents table).
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "ids.ts")], "kivo-ids-test");
const { newId, idTableNumber } = await import(url("ids"));

const T0 = Date.UTC(2026, 11, 14, 9, 30);

test("an id names its table and has the fixed length and alphabet", () => {
  for (const table of [1, 2, 10001, 2 ** 32 - 1]) {
    const id = newId(table, T0);
    assert.match(id, /^[0-9a-hjkmnp-tv-z]{32}$/);
    assert.equal(idTableNumber(id), table);
  }
});

test("a changed character, a wrong length or a foreign text is not an id", () => {
  const id = newId(10001, T0);
  const alphabet = "0123456789abcdefghjkmnpqrstvwxyz";
  for (const at of [0, 9, 20, 31]) {
    const other = alphabet[(alphabet.indexOf(id[at]) + 1) % 32];
    assert.equal(idTableNumber(id.slice(0, at) + other + id.slice(at + 1)), null, `changed at ${at}`);
  }
  for (const text of [id.slice(1), id + "0", id.toUpperCase(), "", 42, null]) assert.equal(idTableNumber(text), null);
});

test("ids made in the same millisecond are all different", () => {
  const ids = new Set(Array.from({ length: 100_000 }, () => newId(10001, T0)));
  assert.equal(ids.size, 100_000);
});

test("an id made in a later millisecond sorts after every earlier one", () => {
  let last = "";
  for (const at of [0, 1, T0, T0 + 1.5, T0 + 1000, 2 ** 48 - 1]) {
    const ids = Array.from({ length: 50 }, () => newId(10001, at));
    for (const id of ids) assert.ok(id > last, `${id} (made at ${at}) sorts after ${last}`);
    last = ids.sort().at(-1);
  }
});
