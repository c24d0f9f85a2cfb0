// What the main thread spends finding the live queries one write touches: the read
// index holding what N members of one big space read (each member's own row of the
// space, their rail's rows, the space's page and its marks), then the writes a message
// sets off: each member's read mark (their row patched, a read time inserted), and the
// message itself. Prints µs of CPU per write, the median of a few batches.
//   node bench/backend/invalidation.mjs [--members 500] [--rounds 200]
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import { arg, treeModules } from "./treeModules.mjs";

const members = Number(arg("--members", 500));
const rounds = Number(arg("--rounds", 200));

const mods = await treeModules(["sync/readIndex", "keys"]);
const { ReadIndex } = mods["sync/readIndex"];
const { encodeKey, prefixEnd, indexKey } = mods.keys;

const FIELDS = {
  spaceMembers: { by_space_and_user: ["spaceId", "userId"], by_user_and_company: ["userId", "companyId"], by_creation_time: [] },
  reads: { by_message_and_user: ["messageId", "userId"], by_creation_time: [] },
  messages: { by_space_and_parent: ["spaceId", "parentId"], by_creation_time: [] },
};
const keyOf = (table, index, doc) => indexKey(doc, FIELDS[table][index]);
const index = new ReadIndex(keyOf);
const range = (table, name, values) => ({ table, index: name, lo: encodeKey(values), hi: prefixEnd(encodeKey(values)) });
const space = "space-commons";
const company = "company-1";
const user = (m) => `user-${String(m).padStart(5, "0")}`;
const rows = [];
for (let m = 0; m < members; m++) {
  const own = range("spaceMembers", "by_space_and_user", [space, user(m)]);
  // The member's page and its own mark, the celebration watermark, and the rail over all their rows.
  index.add(`get-${m}`, { ranges: [own, range("messages", "by_space_and_parent", [space])], docs: new Set([space]) });
  index.add(`watermark-${m}`, { ranges: [own], docs: new Set() });
  index.add(`rail-${m}`, { ranges: [range("spaceMembers", "by_user_and_company", [user(m), company])], docs: new Set() });
  rows.push({ _id: `row-${m}`, _creationTime: m, spaceId: space, companyId: company, userId: user(m), lastReadAt: 0 });
}
// The readers of one message's read times (its author's seen-by).
index.add("readers", { ranges: [range("reads", "by_message_and_user", ["message-1"])], docs: new Set() });

let visits = 0;
const visit = () => visits++;
const batches = [];
const BATCH = 20;
for (let r = 0; r < rounds; r += BATCH) {
  const t0 = process.cpuUsage();
  let writes = 0;
  for (let b = 0; b < BATCH; b++) {
    const at = r + b + 1;
    const message = { _id: `message-${at}`, _creationTime: 1e6 + at, spaceId: space };
    index.touched({ table: "messages", id: message._id, before: null, after: message }, visit);
    writes++;
    for (let m = 0; m < members; m++) {
      const before = rows[m];
      const after = { ...before, lastReadAt: at };
      rows[m] = after;
      index.touched({ table: "spaceMembers", id: before._id, before, after }, visit);
      index.touched({ table: "reads", id: `read-${at}-${m}`, before: null, after: { _id: `read-${at}-${m}`, _creationTime: 2e6 + at, messageId: message._id, userId: user(m) } }, visit);
      writes += 2;
    }
  }
  const t = process.cpuUsage(t0);
  batches.push((t.user + t.system) / writes);
}
batches.sort((a, b) => a - b);
console.log(`${members} members, ${rounds} messages with every member's read mark; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
console.log(`main thread per write, median of ${batches.length} batches: ${batches[Math.floor(batches.length / 2)].toFixed(2)} us (${(visits / rounds).toFixed(0)} owners reached per message)`);
