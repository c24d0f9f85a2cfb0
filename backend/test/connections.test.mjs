// What the server holds for a connection (its live queries and what they read) is
// let go with the connection, also when the socket goes while work for it is under way.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { SignJWT, generateKeyPair } from "jose";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, httpClient, rawSocket, until, watch } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const health = async () => (await fetch(`${b.url}/health`)).json();
const nothingHeld = { status: "ok", connections: 0, liveQueries: 0, sharedResults: 0, watchedDocuments: 0, tableWatches: 0 };
/** What the health check says is held (it also reports memory and threads, which vary). */
const held = ({ status, connections, liveQueries, sharedResults, watchedDocuments, tableWatches }) => ({ status, connections, liveQueries, sharedResults, watchedDocuments, tableWatches });

/** Waits for the work in progress (a read takes its turn after it), then for the sockets to be gone. */
async function settledHealth() {
  await httpClient(b.url).query("messages:list", { space: "none" });
  return held(await until(health, (h) => h.connections === 0, 3000));
}

test("live queries of closed connections are let go, however many shared them", async () => {
  const clients = [client(b.url), client(b.url)];
  const watches = clients.flatMap((c) => [watch(c, "messages:list", { space: "held" }), watch(c, "messages:list", { space: "held-2" })]);
  await clients[0].mutation("messages:send", { space: "held", body: "x" });
  await until(() => watches.every((w) => w.values.length > 0), (ok) => ok);
  const during = await health();
  assert.equal(during.connections, 2);
  assert.equal(during.liveQueries, 2);
  assert.ok(during.tableWatches > 0);
  await Promise.all(clients.map((c) => c.close()));
  assert.deepEqual(await settledHealth(), nothingHeld);
});

test("queries queued behind a refused token are not kept once the socket is gone", async () => {
  const { privateKey } = await generateKeyPair("RS256");
  const forged = await new SignJWT({ sub: "mallory" })
    .setProtectedHeader({ alg: "RS256" })
    .setIssuer(b.siteUrl)
    .setAudience("convex")
    .setExpirationTime("1h")
    .sign(privateKey);
  const raw = await rawSocket(b.url, "forged");
  raw.connect(crypto.randomUUID());
  raw.send({ type: "Authenticate", tokenType: "User", value: forged, baseVersion: 0 });
  raw.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 0, udfPath: "messages:list", args: [{ space: "forged" }] }] });
  await raw.next((f) => f.type === "AuthError");
  assert.deepEqual(await settledHealth(), nothingHeld);
});

test("a query still running when its only socket closes leaves nothing behind", async () => {
  const raw = await rawSocket(b.url, "slow");
  raw.connect(crypto.randomUUID());
  raw.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 0, udfPath: "messages:slowCount", args: [{ space: "slow", rounds: 300 }] }] });
  // The query has read its space and is still hashing when the socket goes.
  await new Promise((resolve) => setTimeout(resolve, 100));
  raw.ws.terminate();
  assert.deepEqual(await settledHealth(), nothingHeld);
  // Writes to what it read find nothing to re-run.
  await httpClient(b.url).mutation("messages:send", { space: "slow", body: "after" });
  assert.deepEqual(await settledHealth(), nothingHeld);
});
