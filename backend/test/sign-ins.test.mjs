// Password sign-ins and sign-ups: hashes stored before keep working, and attempts are
// bounded per account and per source with a clear error.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { Scrypt } from "lucia";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, httpClient, signUp, errorText, pair, assertKeptGoing } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const signIn = (c, email, password, flow = "signIn") =>
  c.action("auth:signIn", { provider: "password", params: { email, password, flow, ...(flow === "signUp" ? { name: email } : {}) } });

test("a password hashed by the auth library's own scrypt still signs in", async () => {
  const c = client(b.url);
  try {
    await signUp(c, "kept@example.com", "first password 1");
    // What the library stored before hashing moved off the main thread.
    const stored = await new Scrypt().hash("stored before 2");
    await httpClient(b.url).mutation("accounts:plantSecret", { email: "kept@example.com", secret: stored });
    const { tokens } = await signIn(c, "kept@example.com", "stored before 2");
    assert.ok(tokens.token);
    await assert.rejects(signIn(c, "kept@example.com", "first password 1"), (e) => /InvalidSecret/.test(e.message));
  } finally {
    await c.close();
  }
});

test("attempts are bounded per account, and the error says when to try again", async () => {
  const c = client(b.url);
  try {
    await signUp(c, "guessed@example.com", "right password 1");
    const outcomes = [];
    for (let i = 0; i < 12; i++) {
      outcomes.push(await signIn(c, "guessed@example.com", `guess ${i}`).then(() => "signed in", (e) => errorText(e)));
    }
    const bounded = outcomes.filter((o) => /Too many sign-in attempts for guessed@example.com: try again in \d+ s/.test(o));
    assert.ok(bounded.length >= 1, outcomes.join("\n"));
    // Even the right password waits; another account does not.
    await assert.rejects(signIn(c, "guessed@example.com", "right password 1"), (e) => /Too many sign-in attempts/.test(errorText(e)));
    assert.ok((await signUp(c, "other@example.com")).token);
  } finally {
    await c.close();
  }
});

test("attempts from one source at once are bounded; the rest are refused with a clear error", async () => {
  const signer = httpClient(b.url);
  const outcomes = await Promise.all(
    Array.from({ length: 12 }, (_, i) => signIn(signer, `burst${i}@example.com`, "burst password 1", "signUp").then(() => "ok", (e) => errorText(e))),
  );
  const refused = outcomes.filter((o) => o !== "ok");
  assert.ok(refused.length > 0 && refused.length < 12, outcomes.join("\n"));
  for (const o of refused) assert.match(o, /Too many sign-in attempts at once from this address/);
});

/** POSTs `body` as JSON from the loopback address `localAddress`; resolves with the parsed answer. */
function postJson(url, body, localAddress) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method: "POST", localAddress, headers: { "content-type": "application/json" } }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve(JSON.parse(text)));
    });
    req.on("error", reject);
    req.end(JSON.stringify(body));
  });
}

test("sign-ups at five a second and sign-ins beside them do not hold up a pair of members", { timeout: 120_000 }, async () => {
  const quiet = await startBackend({ functionsDir: FIXTURES });
  let p;
  try {
    // People signing up from machines of their own.
    let turn = 0;
    const post = (email, flow) =>
      postJson(`${quiet.url}/api/action`, { path: "auth:signIn", args: { provider: "password", params: { email, password: "a long password 1", flow, name: email } } }, `127.0.0.${20 + (turn++ % 10)}`);
    assert.equal((await post("returning@example.com", "signUp")).status, "success");
    p = await pair(quiet.url, "pair");
    // As long as the measure beside the sign-ups: a loaded machine's rare stalls show in both alike.
    const base = await p.measure(6000);
    const answers = [];
    let stop = false;
    const arrivals = (async () => {
      for (let i = 0; !stop; i++) {
        answers.push(post(`new${i}@example.com`, "signUp"));
        if (i % 5 === 4) answers.push(post("returning@example.com", "signIn"));
        await new Promise((r) => setTimeout(r, 200));
      }
    })();
    const during = await p.measure(6000);
    stop = true;
    await arrivals;
    const outcomes = await Promise.all(answers);
    // Hashing takes its share of the cores, which a small or loaded machine feels; where
    // it held the write lock the pair's p99 went from tens of milliseconds to seconds.
    const figures = assertKeptGoing(base, during, 8);
    console.log(`${figures} during ${outcomes.length} sign-ups and sign-ins`);
    assert.ok(outcomes.length >= 25, `only ${outcomes.length} sign-ups and sign-ins`);
    for (const o of outcomes) assert.equal(o.status, "success", JSON.stringify(o));
    assert.deepEqual(await p.lost(), []);
  } finally {
    await p?.close();
    await quiet.stop();
  }
});
