// Who may open the sync socket and read answers from a browser: the application's
// own origins, those set with --allow-origin or KIVO_ALLOWED_ORIGINS, and clients
// that send no Origin. Any other page in the user's browser is refused, before
// anything runs and at no cost to the members using the backend.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient, pair, assertKeptGoing } from "./helpers.mjs";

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
    assert.equal(answer.status, expected === "open" ? 200 : 403, `answer to ${origin}`);
    const want = expected === "open" && origin ? origin : null;
    assert.equal(preflight.headers.get("access-control-allow-origin"), want, `preflight from ${origin}`);
    assert.equal(answer.headers.get("access-control-allow-origin"), want, `answer to ${origin}`);
  }
});

test("a call from a foreign page is refused before it runs; one without an Origin is served", async () => {
  // A text/plain POST is what any page may send without a preflight.
  const post = (path, origin, space) =>
    fetch(`${b.url}/api/${path}`, {
      method: "POST",
      headers: { "content-type": "text/plain", ...(origin ? { origin } : {}) },
      body: JSON.stringify({ path: path === "action" ? "messages:viaAction" : "messages:send", args: { space, body: "from a page" } }),
    });
  const stored = async (space) =>
    (await (await fetch(`${b.url}/api/query`, { method: "POST", body: JSON.stringify({ path: "messages:list", args: { space } }) })).json()).value.length;
  for (const path of ["mutation", "action"]) {
    const refused = await post(path, "https://evil.example", `foreign-${path}`);
    assert.equal(refused.status, 403, path);
    assert.match((await refused.json()).message, /origin may not use the backend/);
    assert.equal(refused.headers.get("access-control-allow-origin"), null);
    assert.equal(await stored(`foreign-${path}`), 0, `${path} from a foreign page ran`);
  }
  const native = await post("mutation", undefined, "native");
  assert.equal(native.status, 200);
  assert.equal(await stored("native"), 1);
});

test("a foreign page sending calls as fast as it can is refused before they run; the pair keeps going", { timeout: 60_000 }, async () => {
  const p = await pair(b.url, "origins-pair");
  try {
    const base = await p.measure(3000);
    const statuses = new Map();
    let stop = false;
    // Four pages' worth of text/plain POSTs at once: sends, and sign-ups that would hash a password.
    const page = async (n) => {
      for (let i = 0; !stop; i++) {
        const call =
          i % 2
            ? { path: "messages:send", args: { space: "from-a-page", body: `page ${n}-${i}` } }
            : { path: "auth:signIn", args: { provider: "password", params: { email: `page${n}-${i}@example.com`, password: "a long password 1", flow: "signUp" } } };
        const res = await fetch(`${b.url}/api/${i % 2 ? "mutation" : "action"}`, {
          method: "POST",
          headers: { "content-type": "text/plain", origin: "https://evil.example" },
          body: JSON.stringify(call),
        });
        await res.arrayBuffer();
        statuses.set(res.status, (statuses.get(res.status) ?? 0) + 1);
      }
    };
    const pages = [0, 1, 2, 3].map(page);
    const during = await p.measure(3000);
    stop = true;
    await Promise.all(pages);
    const figures = assertKeptGoing(base, during);
    console.log(`${figures} beside ${statuses.get(403)} refused calls from a foreign page`);
    assert.deepEqual([...statuses.keys()], [403]);
    assert.ok(statuses.get(403) > 100, `only ${statuses.get(403)} calls were sent`);
    assert.equal((await httpClient(b.url).query("messages:list", { space: "from-a-page" })).length, 0);
    assert.deepEqual(await p.lost(), []);
  } finally {
    await p.close();
  }
});
