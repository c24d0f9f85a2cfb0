// What failures tell a client: the sentence and its data, with the client's own
// values cut to a short prefix; where the failure came from goes to the server's log.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, rawSocket, errorText, until } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const MiB = 1024 * 1024;
const huge = "x".repeat(MiB);

test("a thrown error reaches the caller without stack frames or source paths; the log keeps them", async () => {
  const c = client(b.url);
  try {
    const logBefore = b.output().length;
    await assert.rejects(c.mutation("messages:send", { space: "e", body: "  " }), (e) => {
      assert.equal(errorText(e), "Body is required");
      assert.doesNotMatch(e.message, /\n\s+at |\.ts:\d+|\/convex\//);
      return true;
    });
    // Signed out, over plain HTTP, the same.
    const res = await fetch(`${b.url}/api/mutation`, { method: "POST", body: JSON.stringify({ path: "messages:send", args: { space: "e", body: " " } }) });
    const { errorMessage } = await res.json();
    assert.match(errorMessage, /Uncaught Error: Body is required$/);
    const log = b.output().slice(logBefore);
    assert.match(log, /Body is required\n\s+at .*messages\.ts:\d+/);
  } finally {
    await c.close();
  }
});

test("errors and the log carry at most a short prefix of a client's value", async () => {
  const logBefore = b.output().length;
  const raw = await rawSocket(b.url, "echo");
  raw.connect(crypto.randomUUID());
  raw.send({ type: "Mutation", requestId: 1, udfPath: "messages:send", args: [{ space: "e", body: "b", rank: huge }] });
  const wrongField = await raw.next((f) => f.type === "MutationResponse");
  assert.match(wrongField.result, /Path: \.rank/);
  raw.send({ type: "Mutation", requestId: 2, udfPath: huge, args: [{}] });
  const noFunction = await raw.next((f) => f.type === "MutationResponse" && f.requestId === 2);
  assert.match(noFunction.result, /Could not find public function/);
  raw.send({ type: "Mutation", requestId: 3, udfPath: "messages:send", args: [{ space: "e", body: "b", [huge]: 1 }] });
  const fieldName = await raw.next((f) => f.type === "MutationResponse" && f.requestId === 3);
  assert.match(fieldName.result, /exceeds maximum field name length/);
  raw.send({ type: "ModifyQuerySet", baseVersion: huge, newVersion: 1, modifications: [] });
  const fatal = await raw.next((f) => f.type === "FatalError");
  assert.match(fatal.error, /base version/);
  for (const text of [wrongField.result, noFunction.result, fieldName.result, fatal.error]) assert.ok(text.length < 1000, `${text.length} characters: ${text.slice(0, 200)}`);

  const http = await fetch(`${b.url}/api/query`, { method: "POST", body: JSON.stringify({ path: "messages:list", args: { space: huge.repeat(2), limit: huge } }) });
  assert.ok((await http.json()).errorMessage.length < 1000);
  const auth = await rawSocket(b.url, "token");
  auth.send({ type: "Authenticate", tokenType: "User", value: `${"a".repeat(MiB)}.b.c`, baseVersion: 0 });
  assert.match((await auth.next((f) => f.type === "AuthError")).error, /token is too long/);
  // The refusal is logged before it is sent; its line is the last of this test's to reach the log.
  await until(() => b.output().slice(logBefore), (log) => log.includes("authentication refused"));
  const logged = b.output().length - logBefore;
  assert.ok(logged < 10_000, `the log grew by ${logged} characters`);
});
