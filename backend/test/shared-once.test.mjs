// A shared part that many live queries are built on, touched by a commit, is computed
// once for the whole pool of query workers, however many of them run its dependents;
// every dependent still gets the new value.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startBackend } from "../testing/startBackend.mjs";
import { client, until, watch } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const WORKERS = 3;
let backend;
const clients = [];
before(async () => {
  backend = await startBackend({ functionsDir: path.join(here, "fixtures", "sharing"), env: { KIVO_QUERY_WORKERS: String(WORKERS) } });
  for (let i = 0; i < 4; i++) clients.push(client(backend.url));
});
after(async () => {
  for (const c of clients) await c.close();
  await backend?.stop();
});

const health = async () => (await fetch(`${backend.url}/health`)).json();

test("a touched part with many dependents is computed once, not once per worker running them", async () => {
  // More viewers than one worker's share: their runs go to several workers.
  const views = Array.from({ length: 80 }, (_, i) => watch(clients[i % clients.length], "board:mine", { board: "big", viewer: `v${i}` }));
  let n = 0;
  const addAndSee = async () => {
    const text = `note ${++n}`;
    await clients[0].mutation("board:add", { board: "big", text });
    for (const v of views) await until(async () => v.latest(), (x) => x?.notes.at(-1)?.note.text === text);
    return until(health, (h) => h.running === 0);
  };
  // Until every worker has started (they start while queries wait).
  for (let i = 0; i < 20 && (await addAndSee()).queryThreads.length < WORKERS; i++);
  const started = await health();
  assert.equal(started.queryThreads.length, WORKERS);
  const before = await addAndSee();
  for (let i = 0; i < 3; i++) await addAndSee();
  const end = await health();
  assert.equal(end.partsComputed - before.partsComputed, 3, "one computation of the part per commit");
  assert.equal(end.runs - before.runs, 3 * views.length, "and each viewer ran once per commit");
  for (const [i, v] of views.entries()) {
    assert.equal(v.latest().viewer, `v${i}`);
    assert.deepEqual(v.latest().notes.map((x) => x.note.text), Array.from({ length: n }, (_, k) => `note ${k + 1}`));
  }
  for (const v of views) v.unsubscribe();
});
