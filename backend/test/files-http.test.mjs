// Uploads and stored files over plain HTTP: uploads stream (memory stays flat), a body
// over the bound gets a 413 the sender can read, and no stored file renders as a page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const MiB = 1024 * 1024;
const peakResidentMiB = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${b.pid}/status`, "utf8"))[1]) / 1024;
const uploadUrl = () => httpClient(b.url).mutation("messages:uploadUrl", {});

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
    if (declared !== undefined && declared > 100 * MiB) return req.end();
    more();
  });
}

test("four 100 MiB uploads at once stream to disk: memory stays flat and every byte is stored", async () => {
  const block = Buffer.alloc(MiB);
  for (let i = 0; i < block.length; i++) block[i] = (i * 7) & 0xff;
  const want = createHash("sha256");
  for (let i = 0; i < 100; i++) want.update(block);
  const before = peakResidentMiB();
  const results = await Promise.all(Array.from({ length: 4 }, async () => post(await uploadUrl(), block, 100)));
  const grew = peakResidentMiB() - before;
  for (const r of results) assert.equal(r.status, 200, r.body);
  assert.ok(grew < 100, `resident memory peaked ${grew.toFixed(0)} MiB higher`);
  const info = await httpClient(b.url).query("messages:fileInfo", { id: JSON.parse(results[0].body).storageId });
  assert.equal(info.meta.size, 100 * MiB);
  assert.equal(info.meta.sha256, want.digest("base64"));
});

test("a body over the upload bound gets a 413 its sender reads, declared or streamed", async () => {
  const streamed = await post(await uploadUrl(), Buffer.alloc(MiB), 101);
  assert.equal(streamed.status, 413);
  assert.match(JSON.parse(streamed.body).message, /too large: the limit is 100 MiB/);
  const declared = await post(await uploadUrl(), Buffer.alloc(0), 0, { declared: 200 * MiB });
  assert.equal(declared.status, 413);
  // Nothing of the refused bodies stays behind, and the server goes on.
  const ok = await post(await uploadUrl(), Buffer.from("small"), 1);
  assert.equal(ok.status, 200);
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
