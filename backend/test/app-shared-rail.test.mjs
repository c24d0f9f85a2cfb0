// Each member's rail row is built from parts read once for all members of a space
// and a part of their own kept until it changes: after a message, a mention, a read
// mark or a new name, every member's row must still read as their own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes, randomUUID, generateKeyPairSync } from "node:crypto";
import { startBackend } from "../testing/startBackend.mjs";
import { client, signUp, until, watch } from "./helpers.mjs";

let b;
const clients = [];
before(async () => (b = await startBackend()));
after(async () => {
  for (const c of clients) await c.close();
  await b?.stop();
});

const b64 = (bytes) => Buffer.from(bytes).toString("base64");
const box = () => ({ v: 1, iv: b64(randomBytes(12)), ct: b64(randomBytes(60)) });
const spki = () => b64(generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }));
const sealed = () => ({ epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) });

/** Gives each space its first key, so that sealed messages are taken. */
async function keyed(m, spaceIds) {
  const keyId = randomUUID();
  const backup = { iv: b64(randomBytes(12)), ct: b64(randomBytes(150)), salt: b64(randomBytes(16)), iterations: 600000 };
  await m.c.mutation("keys:setup", { keyId, publicKey: spki(), backup, vault: sealed(), replace: false });
  const init = (spaceId) => m.c.mutation("keys:initSpace", { spaceId, grants: [{ userId: m.userId, keyId, sealed: sealed() }] });
  for (const spaceId of spaceIds) await init(spaceId);
  return init;
}

async function signedIn(email) {
  const c = client(b.url);
  clients.push(c);
  const tokens = await signUp(c, email);
  c.setAuth(async () => tokens.token);
  const { userId } = await until(() => c.query("keys:status", {}), (v) => v !== null);
  return { c, userId };
}

test("every member's rail row stays their own while its shared parts are read once", async () => {
  const ada = await signedIn("ada@rail.test");
  const bo = await signedIn("bo@rail.test");
  const cy = await signedIn("cy@rail.test");
  const companyId = await ada.c.mutation("companies:create", { name: "Korvel" });
  await ada.c.mutation("invites:create", { companyId });
  const [{ code }] = await ada.c.query("invites:list", { companyId });
  for (const m of [bo, cy]) await m.c.mutation("invites:accept", { code });
  for (const [m, name] of [[ada, "Ada"], [bo, "Bo"], [cy, "Cy"]]) await m.c.mutation("profiles:updateSettings", { companyId, name });
  const loop = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [bo.userId, cy.userId] });
  const duet = await bo.c.mutation("spaces:openDuet", { companyId, withUserId: ada.userId });
  const newKey = await keyed(ada, [loop, duet]);
  const cyHandle = (await ada.c.query("companies:members", { companyId })).find((p) => p.userId === cy.userId).handle;

  const rails = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "spaces:mine", { companyId })]));
  const row = (m, spaceId, ok) => until(async () => rails.get(m).latest()?.find((r) => r._id === spaceId), (r) => r !== undefined && ok(r));

  // One message into the loop, mentioning Cy: each row counts it, or not, for its own member.
  await bo.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [cyHandle] });
  const seen = async (m, spaceId) => {
    const { unread, mentionsMe, preview } = await row(m, spaceId, (r) => r.preview !== null);
    return { unread, mentionsMe, who: preview.who };
  };
  assert.deepEqual(await seen(ada, loop), { unread: 1, mentionsMe: false, who: "Bo" });
  assert.deepEqual(await seen(bo, loop), { unread: 0, mentionsMe: false, who: "You" });
  assert.deepEqual(await seen(cy, loop), { unread: 1, mentionsMe: true, who: "Bo" });

  // Cy reads it: Cy's row clears, Ada's does not.
  await cy.c.mutation("spaces:markRead", { spaceId: loop });
  await row(cy, loop, (r) => r.unread === 0 && !r.mentionsMe);
  assert.deepEqual(await seen(ada, loop), { unread: 1, mentionsMe: false, who: "Bo" });

  // A message in the duet reaches its two rows only; the others' loop rows are as they were.
  await ada.c.mutation("messages:send", { spaceId: duet, enc: box(), mentionHandles: [] });
  assert.equal((await row(bo, duet, (r) => r.unread === 1)).other.name, "Ada");
  await row(ada, duet, (r) => r.preview?.who === "You" && r.unread === 0);
  assert.equal(rails.get(cy).latest().some((r) => r._id === duet), false);
  assert.deepEqual(await seen(ada, loop), { unread: 1, mentionsMe: false, who: "Bo" });

  // The other side of a duet renames: the row kept for Bo follows.
  await ada.c.mutation("profiles:updateSettings", { companyId, name: "Ada Lovelace" });
  const renamed = await row(bo, duet, (r) => r.name === "Ada Lovelace");
  assert.equal(renamed.other.name, "Ada Lovelace");
  assert.equal(renamed.unread, 1);

  // Cy leaves the company: the rail is empty at once, and stays so as the others talk on.
  await ada.c.mutation("companies:removeMember", { companyId, userId: cy.userId });
  await until(async () => rails.get(cy).latest(), (v) => Array.isArray(v) && v.length === 0);
  // Cy's leaving retired the loop's key: what is written next is sealed under a new one.
  const { version } = await newKey(loop);
  await bo.c.mutation("messages:send", { spaceId: loop, enc: { ...box(), v: version }, mentionHandles: [cyHandle] });
  await row(ada, loop, (r) => r.unread === 2);
  const cyRails = rails.get(cy).values;
  assert.ok(cyRails.slice(cyRails.findIndex((v) => v.length === 0)).every((v) => v.length === 0), "nothing reaches Cy after removal");
  for (const w of rails.values()) w.unsubscribe();
});
