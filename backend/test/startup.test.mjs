// A client that connects while the backend starts is served once it is ready: it
// is neither turned away (and left to back off) nor answered before the functions load.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import WebSocket from "ws";
import { MAIN, freePort } from "../testing/startBackend.mjs";
import { FIXTURES } from "./helpers.mjs";

async function firstAccept(port, deadline) {
  while (Date.now() < deadline) {
    const accepted = await new Promise((resolve) => {
      const s = net.connect(port, "127.0.0.1", () => (s.destroy(), resolve(true)));
      s.on("error", () => resolve(false));
    });
    if (accepted) return;
    await new Promise((r) => setTimeout(r, 5));
  }
  throw new Error("the backend never accepted a connection");
}

test("the first socket and request after start are answered by the ready backend", async () => {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), "kivo-start-"));
  const port = await freePort();
  const child = spawn(process.execPath, [MAIN, "--port", String(port), "--data", dataDir, "--functions", FIXTURES], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  try {
    await firstAccept(port, Date.now() + 30000);
    const socket = new Promise((resolve) => {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/api/1.48.0/sync`);
      ws.once("open", () => (ws.close(), resolve("open")));
      ws.once("unexpected-response", (_req, res) => resolve(res.statusCode));
      ws.once("error", (e) => resolve(e.message));
    });
    const query = fetch(`http://127.0.0.1:${port}/api/query`, { method: "POST", body: JSON.stringify({ path: "messages:list", args: { space: "start" } }) });
    assert.equal(await socket, "open", output);
    const res = await query;
    assert.equal(res.status, 200, output);
    assert.deepEqual((await res.json()).value, []);
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => child.once("exit", r));
    rmSync(dataDir, { recursive: true, force: true });
  }
});
