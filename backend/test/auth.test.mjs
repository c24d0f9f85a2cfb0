import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import WebSocket from "ws";
import { SignJWT, importPKCS8, generateKeyPair, decodeJwt } from "jose";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, signUp, until, errorText } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

/** Connects a raw socket, authenticates with `token`, and returns the server's first answer. */
async function authenticateRaw(token) {
  const ws = new WebSocket(`${b.url.replace("http", "ws")}/api/1.48.0/sync`);
  await new Promise((r, j) => (ws.once("open", r), ws.once("error", j)));
  const messages = [];
  let heard = () => {};
  ws.on("message", (d) => (messages.push(JSON.parse(String(d))), heard()));
  // Resolves with every message so far once one of them satisfies `enough`.
  const until = (enough) =>
    new Promise((resolve) => {
      heard = () => messages.some(enough) && resolve(messages);
      heard();
    });
  const answer = until(() => true).then((all) => all[0]);
  const closed = new Promise((resolve) => ws.once("close", () => resolve(true)));
  ws.send(JSON.stringify({ type: "Connect", sessionId: crypto.randomUUID(), connectionCount: 0, lastCloseReason: null, clientTs: Date.now() }));
  ws.send(JSON.stringify({ type: "Authenticate", tokenType: "User", value: token, baseVersion: 0 }));
  ws.send(JSON.stringify({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 0, udfPath: "messages:whoami", args: [{}] }] }));
  const message = await answer;
  return { message, until, closed: await Promise.race([closed, new Promise((r) => setTimeout(() => r(false), 1000))]), ws };
}

async function sign(claims, { key, expiresIn = "1h", audience = "convex", issuer = b.siteUrl } = {}) {
  const privateKey = key ?? (await importPKCS8(JSON.parse(readFileSync(path.join(b.dataDir, "env.json"), "utf8")).JWT_PRIVATE_KEY, "RS256"));
  const jwt = new SignJWT(claims).setProtectedHeader({ alg: "RS256" }).setIssuedAt().setIssuer(issuer).setAudience(audience);
  if (expiresIn !== null) jwt.setExpirationTime(expiresIn);
  return jwt.sign(privateKey);
}

test("sign up and sign in with the password provider through the real client", async () => {
  const c = client(b.url);
  try {
    const tokens = await signUp(c, "ana@example.com");
    assert.ok(tokens.token && tokens.refreshToken);
    const claims = decodeJwt(tokens.token);
    assert.equal(claims.iss, b.siteUrl);
    assert.equal(claims.aud, "convex");
    await assert.rejects(signUp(c, "ana@example.com", "another password 2"), (e) => /already exists/.test(errorText(e)));
    await assert.rejects(
      c.action("auth:signIn", { provider: "password", params: { email: "ana@example.com", password: "wrong password", flow: "signIn" } }),
      (e) => /InvalidSecret/.test(e.message),
    );
    const signedIn = await c.action("auth:signIn", { provider: "password", params: { email: "ana@example.com", password: "correct horse 1", flow: "signIn" } });
    let authenticated = null;
    c.setAuth(async () => signedIn.tokens.token, (ok) => (authenticated = ok));
    const me = await until(() => c.query("messages:whoami", {}), (v) => v !== null);
    assert.equal(me.issuer, b.siteUrl);
    assert.equal(me.subject, decodeJwt(signedIn.tokens.token).sub);
    assert.equal(authenticated, true);
    const id = await c.mutation("messages:send", { space: "auth", body: "signed" });
    const [row] = await c.query("messages:list", { space: "auth" });
    assert.equal(row._id, id);
    assert.equal(row.author, me.subject);
  } finally {
    await c.close();
  }
});

test("a valid token is confirmed with a transition one identity version higher", async () => {
  const { message, until, closed, ws } = await authenticateRaw(await sign({ sub: "user|session" }));
  // The identity may be confirmed before the query set is taken in, so the query's
  // result can come in a later transition: it must come, and as the signed-in user.
  const all = await Promise.race([
    until((m) => m.modifications?.some((x) => x.queryId === 0)),
    new Promise((_, fail) => setTimeout(() => fail(new Error("the query's result never came")), 5000)),
  ]);
  ws.close();
  assert.equal(message.type, "Transition");
  assert.equal(message.endVersion.identity, 1);
  const withResult = all.find((m) => m.modifications?.some((x) => x.queryId === 0));
  assert.ok(all.every((m) => m.type === "Transition" && m.endVersion.identity === 1));
  assert.deepEqual(withResult.modifications.find((x) => x.queryId === 0).value, { subject: "user|session", issuer: b.siteUrl });
  assert.equal(closed, false);
});

const forged = [
  ["signed with another key", async () => sign({ sub: "u|s" }, { key: (await generateKeyPair("RS256")).privateKey }), /signature/i],
  ["expired", async () => sign({ sub: "u|s", exp: Math.floor(Date.now() / 1000) - 60 }, { expiresIn: null }), /exp/i],
  ["for another audience", async () => sign({ sub: "u|s" }, { audience: "someone-else" }), /aud/i],
  ["from another issuer", async () => sign({ sub: "u|s" }, { issuer: "http://127.0.0.1:1/elsewhere" }), /No auth provider/],
  ["not a token at all", async () => "garbage.token.here", /parse/i],
];
for (const [name, make, reason] of forged) {
  test(`a token ${name} gets an auth error and no identity`, async () => {
    const token = await make();
    const { message, closed } = await authenticateRaw(token);
    assert.equal(message.type, "AuthError");
    assert.match(message.error, reason);
    assert.equal(message.baseVersion, 0);
    assert.equal(closed, true, "the connection stays open after a refused token");
    const res = await fetch(`${b.url}/api/query`, {
      method: "POST",
      headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
      body: JSON.stringify({ path: "messages:whoami", args: [{}], format: "convex_encoded_json" }),
    });
    assert.equal(res.status, 401);
  });
}

test("a client holding a refused token is told so and ends up signed out, not anonymous in secret", async () => {
  const c = client(b.url);
  try {
    const bad = await sign({ sub: "u|s" }, { key: (await generateKeyPair("RS256")).privateKey });
    let state = null;
    c.setAuth(async () => bad, (ok) => (state = ok));
    await until(() => state, (s) => s === false);
    assert.equal(await c.query("messages:whoami", {}), null);
  } finally {
    await c.close();
  }
});

test("errorText of a sign-in failure keeps the library's reason", async () => {
  const c = client(b.url);
  try {
    await assert.rejects(
      c.action("auth:signIn", { provider: "password", params: { email: "nobody@example.com", password: "whatever 12", flow: "signIn" } }),
      (e) => /InvalidAccountId/.test(errorText(e)),
    );
  } finally {
    await c.close();
  }
});

test("a new token for the same user keeps the connection's live queries without running them again", async () => {
  const ws = new WebSocket(`${b.url.replace("http", "ws")}/api/1.48.0/sync`);
  await new Promise((r, j) => (ws.once("open", r), ws.once("error", j)));
  const frames = [];
  ws.on("message", (d) => frames.push(JSON.parse(String(d))));
  const transition = (identity) => until(() => frames.find((f) => f.type === "Transition" && f.endVersion.identity === identity), Boolean);
  const send = (m) => ws.send(JSON.stringify(m));
  try {
    send({ type: "Connect", sessionId: crypto.randomUUID(), connectionCount: 0, lastCloseReason: null, clientTs: Date.now() });
    send({ type: "Authenticate", tokenType: "User", value: await sign({ sub: "user-7" }), baseVersion: 0 });
    send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 0, udfPath: "messages:dice", args: [{}] }] });
    await until(() => frames.filter((f) => f.type === "Transition").flatMap((f) => f.modifications), (mods) => mods.some((m) => m.type === "QueryUpdated"));
    // Tokens issued a second apart differ; the identity they carry does not.
    await new Promise((r) => setTimeout(r, 1100));
    send({ type: "Authenticate", tokenType: "User", value: await sign({ sub: "user-7" }), baseVersion: 1 });
    assert.deepEqual((await transition(2)).modifications, []);
    send({ type: "Authenticate", tokenType: "User", value: await sign({ sub: "user-8" }), baseVersion: 2 });
    const other = await transition(3);
    assert.equal(other.modifications.length, 1, "another user's identity must run the query for that user");
    assert.equal(other.modifications[0].type, "QueryUpdated");
  } finally {
    ws.close();
  }
});
