// The app's spaces functions on our runtime, driven by two real clients: what
// convex-test checks in memory must also hold over the wire, live queries included.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { generateKeyPairSync, randomBytes, randomUUID } from "node:crypto";
import { client, errorText, signUp, until, watch } from "./helpers.mjs";

let b;
const clients = [];
before(async () => (b = await startBackend()));
after(async () => {
  for (const c of clients) await c.close();
  await b?.stop();
});

async function signedIn(email) {
  const c = client(b.url);
  clients.push(c);
  const tokens = await signUp(c, email);
  c.setAuth(async () => tokens.token);
  await until(() => c.query("keys:status", {}), (v) => v !== null);
  return c;
}

/** Ada's new company, with Bo in it through its link; the link's code and both ids. */
async function companyOfTwo(ada, bo, name) {
  const companyId = await ada.mutation("companies:create", { name });
  await ada.mutation("invites:create", { companyId });
  const [invite] = await ada.query("invites:list", { companyId });
  await bo.mutation("invites:accept", { code: invite.code });
  const boId = (await bo.query("keys:status", {})).userId;
  return { companyId, code: invite.code, boId };
}

test("two members start a duet, a loop and a commons; each side's rail follows live; outsiders see nothing", async () => {
  const ada = await signedIn("ada@example.com");
  const bo = await signedIn("bo@example.com");
  const eve = await signedIn("eve@example.com");
  const { companyId, boId } = await companyOfTwo(ada, bo, "Korvel");
  const adaId = (await ada.query("keys:status", {})).userId;

  const boRail = watch(bo, "spaces:mine", { companyId });
  await until(async () => boRail.latest(), (v) => Array.isArray(v) && v.length === 0);

  const duet = await ada.mutation("spaces:openDuet", { companyId, withUserId: boId });
  assert.equal(await bo.mutation("spaces:openDuet", { companyId, withUserId: adaId }), duet);
  await until(async () => boRail.latest(), (v) => v.length === 1 && v[0]._id === duet);
  assert.equal(boRail.latest()[0].other.name, "ada@example.com");

  const loop = await ada.mutation("spaces:create", { companyId, kind: "loop", name: " Plans ", purpose: "", isPrivate: false, memberIds: [boId] });
  const commons = await ada.mutation("spaces:create", { companyId, kind: "commons", name: "All", purpose: "", isPrivate: false });
  const rows = await until(async () => boRail.latest(), (v) => v.length === 3);
  assert.deepEqual(rows.map((r) => [r.kind, r.name]), [["commons", "All"], ["loop", "Plans"], ["duet", "ada@example.com"]]);
  boRail.unsubscribe();

  const info = await bo.query("spaces:info", { spaceId: loop });
  assert.deepEqual(info.members.map((m) => [m.role, m.isMe]), [["owner", false], ["member", true]]);
  assert.equal(info.presenceWindowMs, 60000);

  // Refusals carry the sentence people see.
  await assert.rejects(bo.mutation("spaces:openDuet", { companyId, withUserId: boId }), (e) => /someone else/.test(errorText(e)));
  await assert.rejects(bo.mutation("spaces:create", { companyId, kind: "commons", name: "Mine" }), (e) => errorText(e) === "Only admins can start a commons.");
  await assert.rejects(ada.mutation("spaces:create", { companyId, kind: "loop", name: "x".repeat(61) }), (e) => errorText(e) === "Keep the name to 60 characters or fewer.");
  assert.deepEqual(await eve.query("spaces:mine", { companyId }), []);
  assert.equal(await eve.query("spaces:info", { spaceId: commons }), null);
  await assert.rejects(eve.mutation("spaces:openDuet", { companyId, withUserId: boId }), (e) => errorText(e) === "You are not a member of that company.");
});

test("removal takes a member out of every space, live; re-joining starts afresh; uploads belong to their uploader", async () => {
  const ada = await signedIn("ada.rm@example.com");
  const bo = await signedIn("bo.rm@example.com");
  const { companyId, code, boId } = await companyOfTwo(ada, bo, "Removals");
  const loop = await ada.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [boId] });
  const commons = await ada.mutation("spaces:create", { companyId, kind: "commons", name: "All" });

  // Ada gives the loop a key, so that only the upload itself decides below.
  const b64 = (n) => randomBytes(n).toString("base64");
  const spki = () => generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }).toString("base64");
  const sealed = () => ({ epk: spki(), iv: b64(12), ct: b64(48) });
  await ada.mutation("keys:setup", { keyId: randomUUID(), publicKey: spki(), backup: { iv: b64(12), ct: b64(154), salt: b64(16), iterations: 600000 }, vault: sealed(), replace: false });
  const { needs } = await ada.query("keys:space", { spaceId: loop });
  await ada.mutation("keys:initSpace", { spaceId: loop, grants: needs.map((n) => ({ userId: n.userId, keyId: n.keyId, sealed: sealed() })) });

  // Bo's upload, though Ada asked for an address first, is Bo's alone to share.
  await ada.mutation("files:uploadUrl", { spaceId: loop });
  const address = await bo.mutation("files:uploadUrl", { spaceId: loop });
  const up = await fetch(address, { method: "POST", headers: { "content-type": "application/octet-stream" }, body: new Uint8Array(64) });
  const { storageId } = await up.json();
  assert.equal((await fetch(address, { method: "POST", body: new Uint8Array(8) })).status, 410);
  const attach = { spaceId: loop, storageId, kind: "file", meta: { v: 1, iv: b64(12), ct: b64(40) }, blobIv: b64(12) };
  await assert.rejects(ada.mutation("files:attach", attach), (e) => errorText(e) === "That upload isn't yours to share here.");
  await assert.rejects(ada.mutation("profiles:setPhoto", { companyId, storageId }), (e) => errorText(e) === "That upload isn't yours to use.");
  // A photo address takes at most 5 MiB, refused while the bytes arrive.
  const photoAddress = await bo.mutation("profiles:photoUploadUrl", { companyId });
  const big = await fetch(photoAddress, { method: "POST", headers: { "content-type": "image/jpeg" }, body: new Uint8Array(5 * 1024 * 1024 + 1) });
  assert.equal(big.status, 413);
  assert.match((await big.json()).message, /at most 5 MiB/);

  const boRail = watch(bo, "spaces:mine", { companyId });
  const boLoop = watch(bo, "spaces:get", { spaceId: loop });
  await until(async () => boRail.latest(), (v) => Array.isArray(v) && v.length === 2);
  await ada.mutation("companies:removeMember", { companyId, userId: boId });
  await until(async () => boLoop.latest(), (v) => v === null);
  await until(async () => boRail.latest(), (v) => Array.isArray(v) && v.length === 0);

  await bo.mutation("invites:accept", { code });
  const rows = await until(async () => boRail.latest(), (v) => Array.isArray(v) && v.length === 1);
  assert.deepEqual(rows.map((r) => r._id), [commons]);
  assert.equal(boLoop.latest(), null);
  assert.equal(await bo.query("keys:space", { spaceId: loop }), null);
  const info = await ada.query("spaces:info", { spaceId: loop });
  assert.deepEqual(info.members.map((m) => m.isMe), [true]);
  boRail.unsubscribe();
  boLoop.unsubscribe();
});
