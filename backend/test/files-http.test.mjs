// Uploads and stored files over plain HTTP: uploads stream (memory stays flat), a body
// over its address's bound gets a 413 the sender can read, an address takes one
// upload (also after a restart), and no stored file renders as a page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { createHash } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const MiB = 1024 * 1024;
const peakResidentMiB = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${b.pid}/status`, "utf8"))[1]) / 1024;
const uploadUrl = (client = httpClient(b.url)) => client.mutation("messages:uploadUrl", {});
const FILE_LIMIT = 52_428_800 + 16;

/** POSTs `chunks` MiB of `block` (chunked unless `declared` is given); resolves with the status and body. */
function post(url, block, chunks, { declared, type = "application/octet-stream" } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { "content-type": type, ...(declared !== undefined ? { "content-length": declared } : {}) };
    // A sender that declares a body it never sends keeps its connection to itself.
    const req = http.request(url, { method: "POST", headers, agent: declared !== undefined ? false : undefined }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({ status: res.statusCode, body }));
    });
    req.on("error", reject);
    let sent = 0;
    const more = () => {
      while (sent < chunks) {
        sent++;
        if (!req.write(block)) return req.once("drain", more);
      }
      req.end();
    };
    if (declared !== undefined && declared > FILE_LIMIT) return req.end();
    more();
  });
}

test("four 50 MiB uploads at once stream to disk: memory stays flat and every byte is stored", async () => {
  const block = Buffer.alloc(MiB);
  for (let i = 0; i < block.length; i++) block[i] = (i * 7) & 0xff;
  const want = createHash("sha256");
  for (let i = 0; i < 50; i++) want.update(block);
  const before = peakResidentMiB();
  const results = await Promise.all(Array.from({ length: 4 }, async () => post(await uploadUrl(), block, 50)));
  const grew = peakResidentMiB() - before;
  for (const r of results) assert.equal(r.status, 200, r.body);
  assert.ok(grew < 100, `resident memory peaked ${grew.toFixed(0)} MiB higher`);
  const info = await httpClient(b.url).query("messages:fileInfo", { id: JSON.parse(results[0].body).storageId });
  assert.equal(info.meta.size, 50 * MiB);
  assert.equal(info.meta.sha256, want.digest("base64"));
});

test("a body over its address's bound gets a 413 its sender reads, declared or streamed; nothing of it is kept", async () => {
  const photoUrl = () => httpClient(b.url).mutation("profiles:photoUploadUrl", {});
  const cases = [
    ["a shared file streamed past 50 MiB and its tag", uploadUrl, [Buffer.alloc(MiB), 51], /this upload takes at most 50 MiB/],
    ["a shared file declared at 200 MiB", uploadUrl, [Buffer.alloc(0), 0, { declared: 200 * MiB }], /at most 50 MiB/],
    ["a photo streamed past 5 MiB", photoUrl, [Buffer.alloc(MiB), 6], /this upload takes at most 5 MiB/],
    ["a photo declared one byte over", photoUrl, [Buffer.alloc(0), 0, { declared: 5 * MiB + 1 }], /at most 5 MiB/],
  ];
  const files = () => readdirSync(path.join(b.dataDir, "files")).length;
  const before = files();
  for (const [what, address, args, message] of cases) {
    const r = await post(await address(), ...args);
    assert.equal(r.status, 413, what);
    assert.match(JSON.parse(r.body).message, message, what);
  }
  assert.equal(files(), before);
  // At their bounds both are taken, and the server goes on.
  assert.equal((await post(await photoUrl(), Buffer.alloc(MiB), 5)).status, 200);
  assert.equal((await post(await uploadUrl(), Buffer.from("small"), 1)).status, 200);
});

test("an upload address takes one upload, also when two race and after a restart", async () => {
  const url = await uploadUrl();
  assert.equal((await post(url, Buffer.from("first"), 1)).status, 200);
  const again = await post(url, Buffer.from("second"), 1);
  assert.equal(again.status, 410);
  assert.match(JSON.parse(again.body).message, /has been used already/);
  const racing = await uploadUrl();
  const both = await Promise.all([post(racing, Buffer.alloc(MiB), 4), post(racing, Buffer.alloc(MiB), 4)]);
  assert.deepEqual(both.map((r) => r.status).sort(), [200, 410]);
  const forged = new URL(await uploadUrl());
  forged.searchParams.set("token", forged.searchParams.get("token").replace(/^./, (c) => (c === "e" ? "f" : "e")));
  assert.equal((await post(forged.href, Buffer.from("x"), 1)).status, 401);

  const dataDir = mkdtempSync(path.join(os.tmpdir(), "kivo-uploads-"));
  try {
    let own = await startBackend({ functionsDir: FIXTURES, dataDir });
    const used = await uploadUrl(httpClient(own.url));
    const unused = await uploadUrl(httpClient(own.url));
    assert.equal((await post(used, Buffer.from("before the restart"), 1)).status, 200);
    await own.stop();
    own = await startBackend({ functionsDir: FIXTURES, dataDir, port: own.port });
    try {
      assert.equal((await post(used, Buffer.from("after the restart"), 1)).status, 410);
      assert.equal((await post(unused, Buffer.from("first use"), 1)).status, 200);
    } finally {
      await own.stop();
    }
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test("stored files are never sniffed, and only images a page can't script are shown inline", async () => {
  const cases = [
    ["text/html", "<html><script>alert(1)</script></html>", "attachment"],
    ["image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>", "attachment"],
    ["application/octet-stream", "sealed bytes", "attachment"],
    ["image/png", "\x89PNG\r\n", null],
    ["image/jpeg", "\xff\xd8\xff", null],
  ];
  for (const [type, body, disposition] of cases) {
    const up = await post(await uploadUrl(), Buffer.from(body), 1, { type });
    const { url } = await httpClient(b.url).query("messages:fileInfo", { id: JSON.parse(up.body).storageId });
    const res = await fetch(url);
    assert.equal(res.headers.get("content-type"), type);
    assert.equal(res.headers.get("x-content-type-options"), "nosniff", type);
    assert.equal(res.headers.get("content-disposition"), disposition, type);
    assert.equal(await res.text(), body);
  }
});
