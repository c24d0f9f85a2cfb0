// The log's pages reach the database file on a thread of their own, not inside the
// writer's commits: a few pages' worth reaches the file with the writer idle, and with
// checkpoints beside a long run of commits the log stays bounded and loses nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import Database from "better-sqlite3";
import { bundle, until } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (name) => path.join(here, "..", "src", `${name}.ts`);
const url = await bundle([src("storage"), src("checkpoints")], "kivo-checkpoints-test", { splitting: true });
const { Store } = await import(url("storage"));
const { Checkpoints } = await import(url("checkpoints"));

const PAD = "x".repeat(3000);

/** Commits `commits` transactions of `docs` documents of about 3 KB each. */
function write(store, commits, docs) {
  for (let c = 0; c < commits; c++) {
    store.begin();
    for (let i = 0; i < docs; i++) store.insert("notes", { pad: PAD, c, i });
    store.commit();
  }
}

async function withStore(fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-checkpoints-"));
  const file = path.join(dir, "db.sqlite3");
  const store = new Store(file, { checkpointEveryMs: 20 });
  try {
    await fn(store, file);
  } finally {
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

test("a few pages of log reach the database file while the writer does nothing", async () => {
  await withStore(async (store, file) => {
    write(store, 1, 1);
    const before = statSync(file).size;
    // About 100 pages: SQLite's own checkpoint would wait for 1,000.
    write(store, 10, 12);
    await until(() => statSync(file).size, (size) => size > before + 300_000);
  });
});

test("a log written past its working size again and again stays bounded and keeps every commit", async () => {
  await withStore(async (store, file) => {
    // Each round about 3,000 pages (12 MB), in commits of about 100 pages.
    for (let round = 0; round < 4; round++) {
      write(store, 30, 100);
      await new Promise((r) => setTimeout(r, 150));
    }
    assert.ok(statSync(`${file}-wal`).size < 30_000_000, `log of ${statSync(`${file}-wal`).size} bytes`);
    const reader = new Database(file, { readonly: true });
    try {
      assert.equal(reader.prepare("SELECT count(*) AS n FROM docs WHERE tbl = 'notes'").get().n, 4 * 30 * 100);
    } finally {
      reader.close();
    }
  });
});

test("a checkpoint thread that cannot open the database says so, and closing it does not wait", async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-checkpoints-"));
  try {
    const failures = [];
    const checkpoints = new Checkpoints(path.join(dir, "missing", "db.sqlite3"), (e) => failures.push(e));
    await until(() => failures.length, (n) => n > 0);
    assert.match(String(failures[0]), /directory does not exist|unable to open/);
    const started = Date.now();
    checkpoints.close();
    assert.ok(Date.now() - started < 5_000, `closing took ${Date.now() - started} ms`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
