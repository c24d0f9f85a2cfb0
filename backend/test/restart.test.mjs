// What a crash leaves behind is dealt with at the next start: uploads cut off are
// removed, and a damaged write-ahead log (whose newest commits SQLite's recovery
// drops) is reported rather than passed over in silence.
import { test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient, until } from "./helpers.mjs";

function withDataDir(name, body) {
  return async () => {
    const dataDir = mkdtempSync(path.join(os.tmpdir(), `kivo-${name}-`));
    try {
      await body(dataDir);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  };
}

/** Where the log's last frame that ends a commit starts (frames after it belong to no commit). */
function lastCommitFrame(wal) {
  const pageSize = wal.readUInt32BE(8);
  let last = -1;
  for (let at = 32; at + 24 + pageSize <= wal.length; at += 24 + pageSize) {
    if (wal.readUInt32BE(at + 8) !== wal.readUInt32BE(16)) break;
    if (wal.readUInt32BE(at + 4) !== 0) last = at;
  }
  assert.ok(last > 0, "the log holds a commit");
  return last;
}

const uploads = (dataDir) => readdirSync(path.join(dataDir, "files")).filter((n) => n.startsWith(".upload-"));

test(
  "uploads cut off by a crash are removed at the next start; stored files stay",
  withDataDir("uploads", async (dataDir) => {
    const b = await startBackend({ functionsDir: FIXTURES, dataDir });
    const c = httpClient(b.url);
    const kept = await (await fetch(await c.mutation("messages:uploadUrl", {}), { method: "POST", body: "kept" })).json();
    // Three uploads that never finish.
    const requests = [];
    for (let i = 0; i < 3; i++) {
      const req = http.request(await c.mutation("messages:uploadUrl", {}), { method: "POST", headers: { "content-type": "text/plain" } });
      req.on("error", () => {});
      req.write(Buffer.alloc(64 * 1024, 1));
      requests.push(req);
    }
    await until(() => uploads(dataDir).length, (n) => n === 3);
    await b.kill();
    const again = await startBackend({ functionsDir: FIXTURES, dataDir });
    try {
      assert.deepEqual(uploads(dataDir), []);
      assert.match(again.output(), /removed 3 unfinished uploads/);
      const info = await httpClient(again.url).query("messages:fileInfo", { id: kept.storageId });
      assert.equal(await (await fetch(info.url)).text(), "kept");
    } finally {
      await again.stop();
    }
  }),
);

test(
  "a damaged last commit in the write-ahead log is reported at start; intact logs are not",
  withDataDir("wal", async (dataDir) => {
    const b = await startBackend({ functionsDir: FIXTURES, dataDir });
    const c = httpClient(b.url);
    for (let i = 0; i < 20; i++) await c.mutation("messages:send", { space: "wal", body: `m${i}` });
    await b.kill();
    const wal = path.join(dataDir, "kivo.sqlite3-wal");
    const intact = readFileSync(wal);
    assert.ok(statSync(wal).size > 4096, "the log holds the commits");

    // Intact: nothing to say, and every commit is there.
    const clean = await startBackend({ functionsDir: FIXTURES, dataDir });
    const stored = (await httpClient(clean.url).query("messages:list", { space: "wal" })).length;
    await clean.kill();
    assert.equal(stored, 20);
    assert.doesNotMatch(clean.output(), /write-ahead log was damaged/);

    // A flipped byte in the newest commit's last frame, as a torn or corrupted write leaves it.
    const damaged = Buffer.from(intact);
    damaged[lastCommitFrame(damaged) + 24 + 100] ^= 0xff;
    writeFileSync(wal, damaged);
    const after = await startBackend({ functionsDir: FIXTURES, dataDir });
    try {
      assert.match(after.output(), /write-ahead log was damaged .*drops the last 1 commit in it/);
      assert.equal((await httpClient(after.url).query("messages:list", { space: "wal" })).length, 19);
    } finally {
      await after.stop();
    }
  }),
);
