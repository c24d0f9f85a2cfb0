// A full disk: uploads get a 507 with a sentence, sends fail at once with a clear
// text, each failed commit is one line of log, and once space is freed everything
// goes on with nothing acknowledged lost. Needs to mount a small filesystem (root).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient, pair, assertKeptGoing, errorText } from "./helpers.mjs";

function mountSmallDisk() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-full-"));
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=48m", "tmpfs", dir], { stdio: "ignore" });
    return dir;
  } catch {
    rmSync(dir, { recursive: true, force: true });
    return null;
  }
}

/** Fills the disk under `dir` to the last byte. */
function fill(dir) {
  const filler = path.join(dir, "filler");
  const block = Buffer.alloc(1024 * 1024);
  try {
    for (;;) writeFileSync(filler, block, { flag: "a" });
  } catch (e) {
    if (e.code !== "ENOSPC") throw e;
  }
  try {
    for (;;) writeFileSync(filler, Buffer.alloc(4096), { flag: "a" });
  } catch (e) {
    if (e.code !== "ENOSPC") throw e;
  }
  return filler;
}

const disk = process.getuid?.() === 0 ? mountSmallDisk() : null;

test("a full disk: 507 for uploads, clear failures for sends, one log line per failed commit", { skip: !disk && "needs root to mount a small filesystem", timeout: 120_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES, dataDir: path.join(disk, "data") });
  const c = httpClient(b.url);
  let p;
  try {
    p = await pair(b.url, "full");
    // As long as the measure after: a loaded machine's rare stalls show in both alike.
    const base = await p.measure(2000);
    const uploadUrl = await c.mutation("messages:uploadUrl", {});
    const filler = fill(disk);
    // Large sends, so that the database has to grow; past the first failure, 30 more.
    const failures = [];
    for (let i = 0, left = 30; i < 500 && left > 0; i++) {
      const t0 = performance.now();
      const outcome = await c.mutation("messages:send", { space: "large", body: `large-${i}`.padEnd(50_000, "x") }).then(
        () => "stored",
        (e) => errorText(e),
      );
      failures.push([outcome, performance.now() - t0]);
      if (outcome !== "stored" || left < 30) left--;
    }
    const refused = failures.filter(([o]) => o !== "stored");
    assert.ok(refused.length > 0, "some send failed on a full disk");
    for (const [o, ms] of refused) {
      assert.match(o, /The change could not be stored/);
      assert.ok(ms < 2000, `a failed send took ${ms.toFixed(0)} ms`);
    }
    // The address was made before the disk filled: making one is a write too.
    const upload = await fetch(uploadUrl, { method: "POST", body: Buffer.alloc(2 * 1024 * 1024, 7) });
    assert.equal(upload.status, 507);
    assert.match((await upload.json()).message, /disk is full: the file could not be stored/);
    const log = b.output();
    const commitLines = log.split("\n").filter((l) => /commit failed/.test(l));
    assert.ok(commitLines.length >= 1, log.slice(-2000));
    const stackLines = log.split("\n").filter((l) => /^\s+at /.test(l)).length;
    assert.ok(stackLines < 40, `${stackLines} stack lines for ${commitLines.length} failed commits`);

    rmSync(filler);
    // The first commit after catches up on the checkpoint the full disk held back.
    await c.mutation("messages:send", { space: "full", body: "space again" });
    await new Promise((r) => setTimeout(r, 1000));
    const after = await p.measure(2000);
    console.log(assertKeptGoing(base, after));
    assert.deepEqual(await p.lost(), []);
    const ok = await fetch(await httpClient(b.url).mutation("messages:uploadUrl", {}), { method: "POST", body: "after" });
    assert.equal(ok.status, 200);
  } finally {
    await p?.close().catch(() => {});
    await b.stop();
  }
});

test.after(() => {
  if (!disk) return;
  execFileSync("umount", [disk]);
  rmSync(disk, { recursive: true, force: true });
});
