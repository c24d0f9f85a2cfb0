// The company bench's reading of the backend's timeline: a message is put down to the
// run of each holder's list that first showed it, which may have been in line before
// the message came (a worker reads the newest snapshot when it starts a share).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { breakdown } from "../../bench/company/timeline.mjs";

const list = (s, k) => ({ e: "holds", at: 0, s, k, f: "messages:list", args: { spaceId: "S" } });
const queued = (at, k, from) => ({ e: "queued", at, k, from: String(from) });
const ended = (at, k, ts, sent) => ({ e: "ended", at, k, ts: String(ts), sent, dropped: false });
const transition = (at, s, ts) => ({ e: "transition", at, s, ts: String(ts), n: 1 });

/** Rows of the breakdown's tables by their first cell. */
function rows(text) {
  const out = new Map();
  for (const line of text.split("\n")) {
    const cells = line.split(" | ");
    if (cells.length > 2) out.set(cells[0], cells.slice(1));
  }
  return out;
}

test("each holder's wait is put down to the run that showed the message, and why that run went in line when it did", () => {
  const events = [
    list(1, 11),
    list(2, 12),
    list(3, 13),
    // Holder 1's list was in line for an earlier commit; sent after the message came, it read it.
    queued(50, 11, 5),
    { e: "commit", at: 100, ts: "10", messages: [{ id: "m1", space: "S" }] },
    ended(300, 11, 10, 250),
    transition(301, 1, 10),
    // A later commit's run of it must not be taken for the one that showed the message.
    { e: "commit", at: 390, ts: "12", messages: [] },
    queued(400, 11, 12),
    ended(450, 11, 12, 420),
    // Holder 2's run was with a worker, at a snapshot before the message: it went in line again when it ended.
    queued(60, 12, 5),
    ended(120, 12, 9, 70),
    queued(121, 12, 10),
    ended(200, 12, 10, 150),
    transition(201, 2, 10),
    // Holder 3's list was good: it went in line with the commit.
    queued(101, 13, 10),
    ended(180, 13, 10, 130),
    transition(181, 3, 10),
  ];
  const file = path.join(mkdtempSync(path.join(os.tmpdir(), "kivo-timeline-")), "tl");
  writeFileSync(file, events.map((x) => JSON.stringify(x)).join("\n") + "\n");
  const got = rows(breakdown(file, 1));
  assert.deepEqual(got.get("commit → list queued").slice(0, 2), ["3", "1.0"], "the wait before going in line, per holder");
  assert.deepEqual(got.get("queued → sent to a worker").slice(0, 2), ["3", "29.0"]);
  assert.equal(got.get("list ended → transition")[3], "1.0", "never a transition before the run that showed the message");
  // One pair each: the p50, p90 and p99 of a single figure are that figure.
  const cases = [
    { why: "in line already, read after the commit", queued: 0, sent: 150, transition: 201 },
    { why: "its earlier run was out", queued: 21, sent: 29, transition: 101 },
    { why: "queued at once", queued: 1, sent: 29, transition: 81 },
  ];
  for (const c of cases) {
    const row = got.get(c.why);
    assert.ok(row, `a row for "${c.why}"`);
    assert.equal(row[0], "1", c.why);
    assert.deepEqual(row.slice(1).map((cell) => Number(cell.split("/")[0])), [c.queued, c.sent, c.transition], c.why);
  }
});

test("the slowest messages are shown with the stages of the last member's run and what the writer's thread did meanwhile", () => {
  const events = [
    list(1, 11),
    // A quick message, seen 30 ms after its commit.
    { e: "commit", at: 100, ts: "10", messages: [{ id: "m1", space: "S" }] },
    queued(100, 11, 10),
    ended(125, 11, 10, 110),
    transition(126, 1, 10),
    // A slow one: its run waited 200 ms for a worker while the thread stalled and took results in.
    { e: "commit", at: 1000, ts: "20", messages: [{ id: "m2", space: "S" }] },
    queued(1000, 11, 20),
    { e: "stall", at: 1050, ms: 100 },
    { e: "took in", at: 1180, start: 1160, ms: 20, n: 3 },
    ended(1300, 11, 20, 1200),
    transition(1301, 1, 20),
    // Outside its window: not counted.
    { e: "gc", at: 2000, ms: 5 },
  ];
  const file = path.join(mkdtempSync(path.join(os.tmpdir(), "kivo-timeline-")), "tl");
  writeFileSync(file, events.map((x) => JSON.stringify(x)).join("\n") + "\n");
  writeFileSync(`${file}.seen`, [{ id: "m1", at: 130 }, { id: "m2", at: 1305 }].map((x) => JSON.stringify(x)).join("\n") + "\n");
  const [n, seen, stages, why, kinds, longest] = rows(breakdown(file, 1)).get("slowest 1%");
  assert.deepEqual([n, seen, stages, why, longest], ["1", "305.0", "0.0 / 200.0 / 100.0 / 1.0", "queued at once 1", "100.0"]);
  assert.equal(kinds, "stall 100.0 (1.0), took in 20.0 (1.0)");
});
