// A result posted by a worker with its shared parts' texts named by number reads back
// on the pool's thread as the very text the function library writes, across results
// that share parts, a worker starting over, and texts that hold the mark themselves.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { convexToJson } from "convex/values";
import { bundle, throughPort } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (f) => path.join(here, "..", "src", "runtime", f);
const url = await bundle([src("pieceTexts.ts"), src("sharedValues.ts"), src("resultText.ts"), src("textBytes.ts")], "kivo-piece-texts-test", { splitting: true });
const { writeText } = await import(url("textBytes"));
const { PieceNumbers, PieceTexts } = await import(url("pieceTexts"));
const { frozenValue } = await import(url("sharedValues"));

const libraryText = (value) => JSON.stringify(convexToJson(value));
const shared = (value) => frozenValue(convexToJson(value)).value;

/** Each result written by a worker's run, posted through a real port, and read back in order. */
async function postAll(numbers, values) {
  const texts = new PieceTexts();
  const posted = values.map((value) => {
    const run = numbers.run();
    const pieced = run.write(value);
    assert.equal(run.whole(), libraryText(value), "the worker's own text is the library's");
    return { pieced, news: numbers.news() };
  });
  const got = await throughPort(posted, ({ pieced, news }) => {
    if (news) texts.learn(news);
    const whole = texts.whole(pieced);
    const bytes = texts.bytesOf(pieced);
    const out = Buffer.alloc(bytes.size);
    writeText(out, 0, bytes);
    assert.deepEqual(out, Buffer.from(whole), "the bytes are the whole text's");
    return whole;
  });
  return { got, posted };
}

// A page as every member gets it, and members' results made of it with fields of their own.
const long = (s) => s.repeat(40);
const page = shared([
  { _id: "m1", enc: { iv: long("a"), ct: long("b") }, author: { name: "Ada" } },
  { _id: "m2", enc: { iv: long("c"), ct: "\u0001 1 \u0001" + long("d") }, author: { name: "Bo \u2028 é" } },
  { _id: "m3", deletedAt: 5 },
]);
const member = (who) => [page[0], { ...page[1], mine: who === "bo", reactions: [{ emoji: "🔥", count: 1, mine: true }] }, page[2]];
// The page made again (as each new snapshot makes it): the same texts, other objects.
const pageAgain = shared(convexToJson(page));
const VALUES = [member("ada"), member("bo"), { spaces: [page[0], null, 1.5, "x"] }, page, "plain", [], member("cy"), pageAgain, [pageAgain[1], page[1]]];

test("results read back as the library writes them, each shared text posted once", async () => {
  const { got, posted } = await postAll(new PieceNumbers(), VALUES);
  assert.deepEqual(got, VALUES.map(libraryText));
  const sent = posted.flatMap((m) => m.news?.texts ?? []);
  assert.equal(new Set(sent).size, sent.length, "no text posted twice");
  // The second member's result names the first message by number: it is far shorter than the text.
  assert.ok(posted[1].pieced.length < libraryText(VALUES[1]).length / 2, `pieced ${posted[1].pieced.length} chars`);
});

test("past the bound the worker starts over, and the pool's thread with it", async () => {
  const { got, posted } = await postAll(new PieceNumbers(200), VALUES);
  assert.deepEqual(got, VALUES.map(libraryText));
  assert.ok(posted.filter((m) => m.news?.reset).length > 1, "started over at least once");
});

test("a number the pool's thread never learnt is refused", () => {
  assert.throws(() => new PieceTexts().whole("[\u00017\u0001]"), /never gave/);
  assert.throws(() => new PieceTexts().bytesOf("[\u00017\u0001]"), /never gave/);
});

test("a pieced text's bytes and size match its whole text, wherever its pieces fall", () => {
  const texts = new PieceTexts();
  texts.learn({ reset: true, texts: ['{"a":"é"}', "[1,2]", '"\u2028 ✓"'] });
  const cases = [
    ["no piece", '{"x":"ü","y":[1]}'],
    ["a piece alone", "\u00010\u0001"],
    ["pieces first and last", "[\u00011\u0001,\u00012\u0001]"],
    ["pieces side by side", "[\u00010\u0001\u00011\u0001\u00012\u0001]"],
    ["text of several bytes between pieces", '{"p":\u00010\u0001,"é✓":"ß",\u00012\u0001}'],
    ["the empty text", ""],
  ];
  for (const [name, pieced] of cases) {
    const whole = texts.whole(pieced);
    const bytes = texts.bytesOf(pieced);
    assert.equal(bytes.size, Buffer.byteLength(whole), name);
    const out = Buffer.alloc(bytes.size + 2, 0x7e);
    assert.equal(writeText(out, 1, bytes), bytes.size + 1, name);
    assert.deepEqual(out.subarray(1, -1), Buffer.from(whole), name);
    assert.deepEqual([out[0], out.at(-1)], [0x7e, 0x7e], `${name}: nothing written outside`);
  }
});

// A space's read marks as every member gets them: the shared list less the viewer's own.
const readers = shared(Array.from({ length: 100 }, (_, i) => ({ name: `Reader ${i} ${"é".repeat(i % 3)}`, userId: `u${i}`, lastReadAt: 1_700_000_000_000 + i })));
const without = (list, i) => list.filter((_, k) => k !== i);
const pieces = (pieced) => (pieced.split("\u0001").length - 1) / 2;

test("a member's list made of a long shared list's items reads back whole, the list's chunks named once for all", async () => {
  const other = shared(Array.from({ length: 40 }, (_, i) => ({ other: i, pad: "x".repeat(60) })));
  const cases = [
    ["less the first", without(readers, 0)],
    ["less one inside a chunk", without(readers, 37)],
    ["less the first of a chunk", without(readers, 48)],
    ["less the last of a chunk", without(readers, 47)],
    ["less the last", without(readers, 99)],
    ["all of it in a list of its own", [...readers]],
    ["own items around and inside a run", [{ own: 1 }, ...readers.slice(0, 40), { own: 2 }, ...readers.slice(40)]],
    ["runs of two lists one after the other", [...readers.slice(10, 50), ...other.slice(5)]],
    ["a run shorter than a chunk", readers.slice(3, 9)],
    ["out of order", [...readers].reverse()],
    ["an item twice", [...readers.slice(0, 20), ...readers.slice(19, 60)]],
    ["in an object of the member's own", { readers: without(readers, 5), lastReadAt: 1 }],
  ];
  const values = cases.map(([, value]) => value);
  const { got, posted } = await postAll(new PieceNumbers(), values);
  for (const [i, [name, value]] of cases.entries()) assert.equal(got[i], libraryText(value), name);
  // The viewer left out costs the items of their chunk, not one number per item.
  for (const i of [1, 2, 3]) assert.ok(pieces(posted[i].pieced) <= 100 / 16 + 2 * 16, `${cases[i][0]}: ${pieces(posted[i].pieced)} numbers`);
  assert.ok(pieces(posted[5].pieced) <= 100 / 16 + 16, `the whole list: ${pieces(posted[5].pieced)} numbers`);
});

test("a changed shared list is written from its own items, not the chunks of the one before", async () => {
  const numbers = new PieceNumbers();
  const moved = shared(readers.map((r, i) => (i === 20 ? { ...r, lastReadAt: r.lastReadAt + 1 } : r)));
  const { got } = await postAll(numbers, [without(readers, 3), without(moved, 3), without(readers, 3)]);
  assert.deepEqual(got, [without(readers, 3), without(moved, 3), without(readers, 3)].map(libraryText));
});

// A page's views that a function froze itself (those for readers with nothing of their own), not shared by us.
const ownFrozen = (list) => Object.freeze(list.map((x) => Object.freeze({ ...x })));

test("a reader's list made of the items of a list a function froze reads back whole, in chunks once that list was written", async () => {
  const views = ownFrozen(Array.from({ length: 100 }, (_, i) => ({ _id: `m${i}`, mine: false, pad: "é".repeat(40) })));
  const own = (i) => views.map((v, k) => (k === i ? { ...v, mine: true } : v));
  const values = [own(37), views, own(37), own(0), without(views, 99), [...views].reverse()];
  const { got, posted } = await postAll(new PieceNumbers(), values);
  assert.deepEqual(got, values.map(libraryText));
  // Before the frozen list was written, its items are named one by one; after, by the chunk.
  assert.ok(pieces(posted[0].pieced) >= 99, `before: ${pieces(posted[0].pieced)} numbers`);
  assert.equal(pieces(posted[1].pieced), 1, "the frozen list is one text");
  for (const i of [2, 3, 4]) assert.ok(pieces(posted[i].pieced) <= 100 / 16 + 2 * 16, `after, ${i}: ${pieces(posted[i].pieced)} numbers`);
});
