// A file's bytes stand or fall with the mutation that deletes it: a mutation that fails
// after deleting keeps the record, so it must keep the bytes too.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, fixtureRuntime, until } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (...names) => path.join(here, "..", "src", ...names);
const url = await bundle([src("storage.ts"), src("runtime.ts"), src("functions.ts")], "kivo-file-delete-test", { splitting: true });
const { Store } = await import(url("storage"));
const { Runtime } = await import(url("runtime"));
const { Functions } = await import(url("functions"));

test("a deleted file's bytes go after the commit; a mutation that fails after deleting keeps them", async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-file-delete-"));
  const store = new Store(path.join(dir, "db.sqlite3"));
  const runtime = await fixtureRuntime({ Runtime, Functions }, store, dir);
  try {
    const stored = async (name) => {
      const tmp = path.join(runtime.incomingFiles, `.upload-${name}`);
      writeFileSync(tmp, name);
      const id = await runtime.adoptFile({ tmp, sha256: "0".repeat(64), size: name.length }, "text/plain");
      return { id, file: runtime.filePath(id) };
    };
    const kept = await stored("kept");
    const failed = await runtime.runMutation("messages:dropFileThenFail", { id: kept.id }, null);
    assert.equal(failed.ok, false);
    await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(kept.file), "a rolled-back deletion removed the bytes");

    const gone = await stored("gone");
    const dropped = await runtime.runMutation("messages:dropFile", { id: gone.id }, null);
    assert.equal(dropped.ok, true);
    await until(() => existsSync(gone.file), (present) => !present, 2000);
  } finally {
    runtime.resends.stop();
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
