// Password sign-ins and sign-ups: hashes stored before keep working, and attempts are
// bounded per account and per source with a clear error.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Scrypt } from "lucia";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, httpClient, signUp, errorText } from "./helpers.mjs";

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
