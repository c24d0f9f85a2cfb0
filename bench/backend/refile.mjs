// What the main thread spends filing a shared part's reads again after it was computed
// afresh: a space's presence reads a range per member present, and each beat moves one
// of them. The index also holds N members' own reads (their rows and the space's page).
// Prints µs of CPU per refile, the median of a few batches.
//   node bench/backend/refile.mjs [--members 500] [--ranges 100] [--refiles 20000]
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import { arg, treeModules } from "./treeModules.mjs";

const members = Number(arg("--members", 500));
const ranges = Number(arg("--ranges", 100));
const refiles = Number(arg("--refiles", 20_000));

const mods = await treeModules(["sync/readIndex", "keys"]);
const { ReadIndex } = mods["sync/readIndex"];
const { encodeKey, prefixEnd, indexKey } = mods.keys;

const index = new ReadIndex((_table, _index, doc) => indexKey(doc, ["spaceId", "userId"]));
const range = (table, name, values) => ({ table, index: name, lo: encodeKey(values), hi: prefixEnd(encodeKey(values)) });
const space = "space-commons";
const user = (m) => `user-${String(m).padStart(5, "0")}`;
for (let m = 0; m < members; m++) {
  index.add(`get-${m}`, { ranges: [range("spaceMembers", "by_space_and_user", [space, user(m)]), range("messages", "by_space_and_parent", [space])], docs: new Set([space]) });
}
/** The presence part's reads, with the beat of member `moved` read past its time `at`. */
const presence = (moved, at) => ({
  ranges: Array.from({ length: ranges }, (_, m) => (m === moved ? range("beats", "by_space_and_user", [space, user(m), at]) : range("beats", "by_space_and_user", [space, user(m)]))),
  docs: new Set([space]),
});
const part = { key: "presence" };
index.add(part, presence(-1, 0));

const batches = [];
const BATCH = 1000;
for (let r = 0; r < refiles; r += BATCH) {
  const sets = Array.from({ length: BATCH }, (_, b) => presence((r + b) % ranges, r + b));
  const t0 = process.cpuUsage();
  for (const reads of sets) index.add(part, reads);
  const t = process.cpuUsage(t0);
  batches.push((t.user + t.system) / BATCH);
}
batches.sort((a, b) => a - b);
console.log(`a part of ${ranges} ranges refiled with one moved, beside ${members} members' reads; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
console.log(`main thread per refile, median of ${batches.length} batches: ${batches[Math.floor(batches.length / 2)].toFixed(2)} us`);
