// The app's spaces functions on our runtime, driven by two real clients: what
// convex-test checks in memory must also hold over the wire, live queries included.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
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

test("two members start a duet, a loop and a commons; each side's rail follows live; outsiders see nothing", async () => {
  const ada = await signedIn("ada@example.com");
  const bo = await signedIn("bo@example.com");
  const eve = await signedIn("eve@example.com");
  const companyId = await ada.mutation("companies:create", { name: "Korvel" });
  await ada.mutation("invites:create", { companyId });
  const [invite] = await ada.query("invites:list", { companyId });
  await bo.mutation("invites:accept", { code: invite.code });
  const boId = (await bo.query("keys:status", {})).userId;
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
