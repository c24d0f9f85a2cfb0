// On the real backend with every sync of a file slowed down (strace delays the system
// call): the writer's answer and the transition that shows its write to a watcher both
// come only after the sync, never while the commit may still be lost.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, subscribedSocket, tsOf } from "./helpers.mjs";

const SYNC_MS = 400;
const slowSyncs = ["strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=fdatasync,fsync", "-e", `inject=fdatasync,fsync:delay_exit=${SYNC_MS * 1000}`];
const canTrace = spawnSync(slowSyncs[0], [...slowSyncs.slice(1), "true"]).status === 0;

test("a slow disk: the answer and the watcher's transition wait for the sync", { skip: !canTrace && "strace cannot trace here" }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES, prefix: slowSyncs });
  // strace holds on to its signals while it traces: the backend is stopped itself.
  const backendPid = Number(readFileSync(`/proc/${b.pid}/task/${b.pid}/children`, "utf8").trim().split(/\s+/)[0]);
  const space = "slow";
  const writer = await subscribedSocket(b.url, "writer", []);
  const watcher = await subscribedSocket(b.url, "watcher", [["messages:list", { space }]]);
  try {
    for (let n = 0; n < 3; n++) {
      const from = watcher.frames.length;
      const sent = performance.now();
      writer.send({ type: "Mutation", requestId: n, udfPath: "messages:send", args: [{ space, body: `m${n}` }] });
      const shown = watcher
        .next((f) => f.type === "Transition" && f.modifications.some((m) => m.value?.length === n + 1), from, 10_000)
        .then((f) => ({ f, at: performance.now() - sent }));
      const reply = await writer.next((f) => f.type === "MutationResponse" && f.requestId === n, 0, 10_000);
      const answeredAfter = performance.now() - sent;
      const { f, at } = await shown;
      assert.equal(reply.success, true);
      // Timers may fire a little early; nothing comes a whole sync early.
      assert.ok(answeredAfter >= SYNC_MS * 0.9, `write ${n} answered ${Math.round(answeredAfter)} ms after it was sent, before its sync of ${SYNC_MS} ms`);
      assert.ok(at >= SYNC_MS * 0.9, `write ${n} shown to the watcher ${Math.round(at)} ms after it was sent, before its sync of ${SYNC_MS} ms`);
      assert.ok(tsOf(f.endVersion.ts) >= tsOf(reply.ts));
    }
  } finally {
    writer.ws.close();
    watcher.ws.close();
    process.kill(backendPid, "SIGTERM");
    await b.stop();
  }
});
