// What writing one member's copy of a long shared list costs a query worker, and
// reading it back the pool's thread: a page of messages (each member with a couple of
// their own among them) and a space's readers (each member left out of their own).
// Prints microseconds per member for writing the pieced text, checking it against its
// validator, and writing it out whole on the other end.
//   node bench/backend/list-texts.mjs [--members 100] [--rounds 20] [--root DIR]
// --root: another checkout's backend/src to compare with (the same script, its code).
import os from "node:os";
import path from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const req = createRequire(path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "backend", "package.json"));
const { build } = req("esbuild");
const { convexToJson } = req("convex/values");

const arg = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const members = Number(arg("--members", 100));
const rounds = Number(arg("--rounds", 20));
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(arg("--root", path.join(here, "..", "..")));

const out = mkdtempSync(path.join(os.tmpdir(), "kivo-list-texts-"));
const src = (f) => path.join(root, "backend", "src", "runtime", f);
await build({ entryPoints: [src("pieceTexts.ts"), src("resultText.ts"), src("sharedValues.ts")], bundle: true, splitting: true, format: "esm", platform: "node", outdir: out, logLevel: "silent" });
const load = (name) => import(pathToFileURL(path.join(out, `${name}.js`)).href);
const { PieceNumbers, PieceTexts } = await load("pieceTexts");
const { surelyMatchesValue } = await load("resultText");
const { frozenValue } = await load("sharedValues");
rmSync(out, { recursive: true, force: true });

const shared = (value) => frozenValue(convexToJson(value)).value;
const field = (type, optional = false) => ({ fieldType: { type }, optional });
const object = (fields) => ({ type: "object", value: fields });
const idTable = () => null;

const message = object({ _id: field("string"), _creationTime: field("number"), body: field("string"), mine: field("boolean"), author: { fieldType: object({ name: field("string"), avatarColor: field("number") }), optional: false } });
const reader = object({ userId: field("string"), name: field("string"), avatarColor: field("number"), lastReadAt: field("number") });

/** Each member's list, made afresh per round as a run makes it: the shared items, and the member's own. */
const cases = {
  "page of 200, two own each": {
    v: { type: "array", value: message },
    lists(round) {
      const page = shared(Array.from({ length: 200 }, (_, i) => ({ _id: `m${round}-${i}`, _creationTime: 1.7e12 + round * 1000 + i, body: "x".repeat(120), mine: false, author: { name: `Person ${i % 40}`, avatarColor: i % 7 } })));
      return Array.from({ length: members }, (_, m) => page.map((x, i) => (i === (m * 7) % 200 || i === (m * 13 + 5) % 200 ? { ...x, mine: true } : x)));
    },
  },
  "readers of 500, less the member": {
    v: { type: "array", value: reader },
    lists(round) {
      const all = shared(Array.from({ length: 500 }, (_, i) => ({ userId: `u${i}`, name: `Person ${i}`, avatarColor: i % 7, lastReadAt: 1.7e12 + round * 1000 + i })));
      return Array.from({ length: members }, (_, m) => all.filter((_, i) => i !== m));
    },
  },
};

console.log(`${members} members, ${rounds} rounds (each a new shared list), root ${root}; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
for (const [name, { v, lists }] of Object.entries(cases)) {
  const numbers = new PieceNumbers();
  const texts = new PieceTexts();
  let write = 0n;
  let check = 0n;
  let whole = 0n;
  let n = 0;
  for (let round = 0; round < rounds; round++) {
    for (const list of lists(round)) {
      const t0 = process.hrtime.bigint();
      const run = numbers.run();
      const pieced = run.write(list);
      const t1 = process.hrtime.bigint();
      if (!surelyMatchesValue(v, list, idTable)) throw new Error("a list failed its check");
      const t2 = process.hrtime.bigint();
      const news = numbers.news();
      if (news) texts.learn(news);
      texts.whole(pieced);
      const t3 = process.hrtime.bigint();
      if (round > 0) {
        write += t1 - t0;
        check += t2 - t1;
        whole += t3 - t2;
        n++;
      }
    }
  }
  const us = (x) => (Number(x) / 1000 / n).toFixed(1);
  console.log(`${name}: write ${us(write)} µs, check ${us(check)} µs, whole on the other end ${us(whole)} µs per member`);
}
