import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, httpClient, until } from "./helpers.mjs";

test("kill -9 during a burst: every acknowledged write survives, no half-written one", async () => {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), "kivo-durability-"));
  try {
    const b = await startBackend({ functionsDir: FIXTURES, dataDir });
    const acknowledged = new Set();
    const clients = Array.from({ length: 6 }, () => client(b.url));
    let stop = false;
    const writers = clients.map(async (c, i) => {
      for (let n = 0; !stop; n++) {
        const body = `w${i}-${n}`;
        try {
          await c.mutation("messages:pair", { body });
          acknowledged.add(body);
        } catch {
          return;
        }
      }
    });
    // Killed in the middle of the burst, once more than 50 writes were acknowledged (a busy
    // machine takes a few seconds for that, an idle one well under one).
    await until(() => acknowledged.size, (n) => n > 50, 30_000);
    await b.kill();
    stop = true;
    await Promise.race([Promise.allSettled(writers), new Promise((r) => setTimeout(r, 200))]);
    for (const c of clients) void c.close();

    const again = await startBackend({ functionsDir: FIXTURES, dataDir });
    try {
      const { messages, events } = await httpClient(again.url).query("messages:pairs", {});
      const stored = new Set(messages);
      for (const body of acknowledged) assert.ok(stored.has(body), `acknowledged write ${body} was lost`);
      assert.deepEqual([...messages].sort(), [...events].sort(), "a mutation was stored in part");
      assert.equal(new Set(messages).size, messages.length, "a mutation was applied twice");
    } finally {
      await again.stop();
    }
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
