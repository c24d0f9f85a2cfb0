// What one commit changes reaches a connection in one transition: every query of its
// set that the commit touched, in the order of the set, each with what a fresh
// subscriber is given, small results and results the size of a page alike.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, subscribedSocket, tsOf } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

test("a commit's changes to several of a connection's queries come in one transition, in order, as a fresh subscriber reads them", async () => {
  for (const [what, bodyLength] of [
    ["short results", 20],
    ["results the size of a page", 8000],
  ]) {
    const space = `tr-${bodyLength}`;
    const body = (n) => `${n} ${"é".repeat(bodyLength)}`;
    const queries = [
      ["messages:list", { space }],
      ["messages:list", { space: `${space}-untouched` }],
      ["messages:list", { space, limit: 1 }],
    ];
    const writer = await subscribedSocket(b.url, "writer", []);
    const watcher = await subscribedSocket(b.url, "watcher", queries);
    try {
      for (let n = 0; n < 3; n++) {
        const from = watcher.frames.length;
        writer.send({ type: "Mutation", requestId: n, udfPath: "messages:send", args: [{ space, body: body(n) }] });
        const reply = await writer.next((f) => f.type === "MutationResponse" && f.requestId === n);
        assert.equal(reply.success, true, what);
        const shown = await watcher.next((f) => f.type === "Transition" && tsOf(f.endVersion.ts) >= tsOf(reply.ts), from);
        assert.deepEqual(
          shown.modifications.map((m) => [m.type, m.queryId]),
          [
            ["QueryUpdated", 0],
            ["QueryUpdated", 2],
          ],
          `${what}: write ${n}`,
        );
        // A second transition for the same write would show here, or in the next write's frames.
        assert.equal(watcher.frames.slice(from).filter((f) => f.type === "Transition").length, 1, `${what}: write ${n} came in one transition`);
        const fresh = await subscribedSocket(b.url, "fresh", queries);
        const first = fresh.frames.find((f) => f.type === "Transition");
        fresh.ws.close();
        assert.deepEqual(shown.modifications, first.modifications.filter((m) => m.queryId !== 1), `${what}: write ${n} as a fresh subscriber reads it`);
        assert.equal(shown.modifications[0].value.length, n + 1);
        assert.equal(shown.modifications[1].value[0].body, body(n));
      }
    } finally {
      writer.ws.close();
      watcher.ws.close();
    }
  }
});
