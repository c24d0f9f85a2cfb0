// Who may open the sync socket and read answers from a browser: the application's
// own origins, those set with --allow-origin or KIVO_ALLOWED_ORIGINS, and clients
// that send no Origin. Any other page in the user's browser is refused.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES } from "./helpers.mjs";

let b;
before(
  async () =>
    (b = await startBackend({
      functionsDir: FIXTURES,
      allowOrigins: ["http://127.0.0.1:5555"],
      env: { KIVO_ALLOWED_ORIGINS: "http://localhost:4444, https://app.example/" },
    })),
);
after(async () => b?.stop());

/** Resolves with "open" or the HTTP status that refused the upgrade. */
function upgrade(origin) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${b.url.replace("http", "ws")}/api/1.48.0/sync`, origin ? { origin } : {});
    ws.once("open", () => (ws.terminate(), resolve("open")));
    ws.once("unexpected-response", (_req, res) => resolve(res.statusCode));
    ws.once("error", reject);
  });
}

const cases = [
  [undefined, "open"],
  ["kivo://kivo.localhost", "open"],
  ["http://kivo.localhost", "open"],
  ["http://127.0.0.1:5555", "open"],
  ["http://localhost:4444", "open"],
  ["https://app.example", "open"],
  ["https://evil.example", 403],
  ["http://127.0.0.1:5556", 403],
  ["http://kivo.localhost.evil", 403],
  ["null", 403],
];

test("the socket upgrade is refused to every origin but the allowed ones", async () => {
  for (const [origin, expected] of cases) assert.equal(await upgrade(origin), expected, `origin ${origin}`);
});

test("CORS names an allowed origin and nothing else", async () => {
  for (const [origin, expected] of cases) {
    const headers = origin ? { origin } : {};
    const preflight = await fetch(`${b.url}/api/query`, { method: "OPTIONS", headers: { ...headers, "access-control-request-method": "POST" } });
    const answer = await fetch(`${b.url}/api/query`, { method: "POST", headers, body: JSON.stringify({ path: "messages:list", args: { space: "o" } }) });
    assert.equal(answer.status, 200);
    const want = expected === "open" && origin ? origin : null;
    assert.equal(preflight.headers.get("access-control-allow-origin"), want, `preflight from ${origin}`);
    assert.equal(answer.headers.get("access-control-allow-origin"), want, `answer to ${origin}`);
  }
});
