// Members of one space share one run of its page on our runtime: each of them must
// still get their own fields (their message, their reaction, a mention of them, their
// read mark), and one removed from the company stops getting the page at once.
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
const box = (v = 1) => ({ v, iv: b64(randomBytes(12)), ct: b64(randomBytes(60)) });
const spki = () => b64(generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }));

async function signedIn(email) {
  const c = client(b.url);
  clients.push(c);
  const tokens = await signUp(c, email);
  c.setAuth(async () => tokens.token);
  const { userId } = await until(() => c.query("keys:status", {}), (v) => v !== null);
  return { c, userId };
}

test("members sharing one page each get their own fields, and one removed stops getting it at once", async () => {
  const ada = await signedIn("ada@shared.test");
  const bo = await signedIn("bo@shared.test");
  const cy = await signedIn("cy@shared.test");
  const companyId = await ada.c.mutation("companies:create", { name: "Korvel" });
  await ada.c.mutation("invites:create", { companyId });
  const [{ code }] = await ada.c.query("invites:list", { companyId });
  for (const m of [bo, cy]) await m.c.mutation("invites:accept", { code });
  const spaceId = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [bo.userId, cy.userId] });
  const keyId = randomUUID();
  await ada.c.mutation("keys:setup", {
    keyId,
    publicKey: spki(),
    backup: { iv: b64(randomBytes(12)), ct: b64(randomBytes(150)), salt: b64(randomBytes(16)), iterations: 600000 },
    vault: { epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) },
    replace: false,
  });
  const newKey = async () =>
    (await ada.c.mutation("keys:initSpace", { spaceId, grants: [{ userId: ada.userId, keyId, sealed: { epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) } }] })).version;
  await newKey();
  const cyHandle = (await ada.c.query("companies:members", { companyId })).find((p) => p.userId === cy.userId).handle;

  const lists = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "messages:list", { spaceId })]));
  const views = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "spaces:get", { spaceId })]));
  const sent = await bo.c.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [cyHandle] });
  await cy.c.mutation("messages:react", { messageId: sent, emoji: "👍" });
  const own = async (m) => {
    const list = await until(async () => lists.get(m).latest(), (v) => v?.length === 1 && v[0].reactions.length === 1);
    const [{ mine, mentionsMe, reactions }] = list;
    return { mine, mentionsMe, reacted: reactions[0].mine, count: reactions[0].count };
  };
  assert.deepEqual(await own(ada), { mine: false, mentionsMe: false, reacted: false, count: 1 });
  assert.deepEqual(await own(bo), { mine: true, mentionsMe: false, reacted: false, count: 1 });
  assert.deepEqual(await own(cy), { mine: false, mentionsMe: true, reacted: true, count: 1 });

  // Bo's read mark is his own and one of the readers' for the others.
  await bo.c.mutation("spaces:markRead", { spaceId });
  const boView = await until(async () => views.get(bo).latest(), (v) => v?.lastReadAt > 0);
  assert.ok(!boView.readers.some((r) => r.userId === bo.userId), "a member is not among their own readers");
  for (const m of [ada, cy]) {
    const view = await until(async () => views.get(m).latest(), (v) => v?.readers.some((r) => r.userId === bo.userId));
    assert.equal(view.lastReadAt, 0, "another member's mark is not theirs");
    assert.equal(view.readers.find((r) => r.userId === bo.userId).lastReadAt, boView.lastReadAt);
  }

  // Cy leaves the company: the page stops at once, however many others still share it.
  await ada.c.mutation("companies:removeMember", { companyId, userId: cy.userId });
  await until(async () => lists.get(cy).latest(), (v) => Array.isArray(v) && v.length === 0);
  // Someone leaving retires the space's key: the next message is sealed with a new one.
  await bo.c.mutation("messages:send", { spaceId, enc: box(await newKey()), mentionHandles: [] });
  await until(async () => lists.get(ada).latest(), (v) => v.length === 2);
  await until(async () => lists.get(bo).latest(), (v) => v.length === 2);
  assert.ok(lists.get(cy).values.slice(lists.get(cy).values.findIndex((v) => v.length === 0)).every((v) => v.length === 0), "nothing reaches cy after removal");
  assert.equal(views.get(cy).latest(), null);
  for (const w of [...lists.values(), ...views.values()]) w.unsubscribe();
});
