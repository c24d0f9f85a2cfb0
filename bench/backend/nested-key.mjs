// The plumbing of one nested query call whose result a worker keeps, as a rail's per-space
// calls look: before, the call was copied (written and read back) and its key written
// from the copy; now the key is written once from the caller's own object and read back
// only to run the call. Prints microseconds per call, both ways alternated.
//   node bench/backend/nested-key.mjs [--calls 200000]
import { randomBytes } from "node:crypto";
import os from "node:os";

const at = process.argv.indexOf("--calls");
const calls = at > 0 ? Number(process.argv[at + 1]) : 200_000;
const id = () => randomBytes(16).toString("hex");
// As the function library makes it: its arguments converted, then the function's address.
const call = () => ({ udfType: "query", args: { spaceId: id(), userId: id(), readMark: id() }, name: "railRows:own" });
const made = Array.from({ length: 1000 }, call);
const kept = new Map(made.map((c) => [JSON.stringify([c.name, c.args]), { json: "{}" }]));

function copied(c) {
  const copy = JSON.parse(JSON.stringify(c));
  return kept.get(JSON.stringify([copy.name, copy.args]));
}
function once(c) {
  return kept.get(JSON.stringify([c.name, c.args]));
}

function time(lookUp) {
  const start = process.hrtime.bigint();
  let hits = 0;
  for (let i = 0; i < calls; i++) if (lookUp(made[i % made.length])) hits++;
  if (hits !== calls) throw new Error("every call should hit");
  return Number(process.hrtime.bigint() - start) / 1000 / calls;
}

const figures = { copied: [], once: [] };
for (let round = 0; round < 5; round++) {
  figures.copied.push(time(copied));
  figures.once.push(time(once));
}
const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1].toFixed(3);
console.log(`load average ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}; ${calls} kept calls x 5 rounds (median)`);
console.log(`copied, then keyed: ${median(figures.copied)} us per call`);
console.log(`keyed once        : ${median(figures.once)} us per call`);
