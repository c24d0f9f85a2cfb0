// Read marks move with every message a member reads, and live in the same rows as
// their celebration watermark and their place in a space. The key state and the
// reactions to celebrate do not depend on read marks: once the kept parts they read
// have come out the same after a mark moved, the next marks re-run neither. Both still
// follow every change of their own answer, each member's their own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes, randomUUID, generateKeyPairSync } from "node:crypto";
import { until, watch } from "./helpers.mjs";
import { box, companyOf, keyed, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();
const health = async () => (await fetch(`${world.url}/health`)).json();
const runsOf = (h, name) => h.byFunction[name]?.runs ?? 0;
const b64 = (bytes) => Buffer.from(bytes).toString("base64");
const spki = () => b64(generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }));
const sealed = () => ({ epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) });

async function accountKey(m) {
  const keyId = randomUUID();
  const backup = { iv: b64(randomBytes(12)), ct: b64(randomBytes(150)), salt: b64(randomBytes(16)), iterations: 600000 };
  await m.c.mutation("keys:setup", { keyId, publicKey: spki(), backup, vault: sealed(), replace: false });
  return keyId;
}

/** Moves both members' read marks, `times` over, and waits until nothing runs. */
async function markRead(members, spaceId, times) {
  for (let i = 0; i < times; i++) {
    for (const m of members) await m.c.mutation("spaces:markRead", { spaceId });
    await until(health, (h) => h.running === 0);
  }
}

test("key state and reactions for me follow their own changes, each member's own, and not read marks", async () => {
  const [ada, bo, cy] = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@marks.test`));
  const companyId = await companyOf([ada, bo, cy]);
  const loop = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Marks", memberIds: [bo.userId, cy.userId] });
  await keyed(ada, [loop]);
  const keys = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "keys:space", { spaceId: loop })]));
  const forMe = new Map([ada, bo].map((m) => [m, watch(m.c, "reactions:forMe", { spaceId: loop })]));
  const keyState = (m, ok) => until(async () => keys.get(m).latest(), (v) => v !== undefined && ok(v));

  // Only Ada holds the key; Bo and Cy have no account key yet.
  for (const [m, mine] of [[ada, true], [bo, false], [cy, false]]) {
    assert.deepEqual(await keyState(m, (v) => v?.withoutKeys === 2), { version: 1, needs: [], iHaveIt: mine, withoutKeys: 2 });
  }

  // Bo sets up his account key: everyone sees him among those who need the key.
  const boKey = await accountKey(bo);
  for (const m of [ada, bo, cy]) {
    const v = await keyState(m, (v) => v.withoutKeys === 1);
    assert.deepEqual(v.needs.map((n) => [n.userId, n.keyId]), [[bo.userId, boKey]]);
  }
  // Ada grants it: Bo holds it now, Cy still does not.
  await ada.c.mutation("keys:grant", { spaceId: loop, version: 1, grants: [{ userId: bo.userId, keyId: boKey, sealed: sealed() }] });
  assert.equal((await keyState(bo, (v) => v.iHaveIt)).needs.length, 0);
  assert.equal((await keyState(cy, (v) => v.needs.length === 0)).iHaveIt, false);
  assert.equal((await keyState(ada, (v) => v.needs.length === 0)).iHaveIt, true);

  // Bo reacts to Ada's message: it is hers to celebrate, not his.
  const messageId = await ada.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [] });
  await bo.c.mutation("messages:react", { messageId, emoji: "🎉" });
  const reacted = await until(async () => forMe.get(ada).latest(), (v) => v?.length === 1);
  assert.equal(reacted[0].emoji, "🎉");
  assert.equal(reacted[0].messageId, messageId);
  assert.deepEqual(forMe.get(bo).latest(), []);

  // Read marks move: the first moves teach the runtime that the kept parts come out
  // the same; after that, more of them re-run neither query.
  await markRead([ada, bo], loop, 2);
  const before = await health();
  const shown = [...keys.values(), ...forMe.values()].map((w) => w.values.length);
  await markRead([ada, bo], loop, 3);
  const after = await health();
  assert.equal(runsOf(after, "keys:space"), runsOf(before, "keys:space"), "keys:space ran again for a read mark");
  assert.equal(runsOf(after, "reactions:forMe"), runsOf(before, "reactions:forMe"), "reactions:forMe ran again for a read mark");
  assert.deepEqual([...keys.values(), ...forMe.values()].map((w) => w.values.length), shown, "nobody was sent anything new");

  // Ada celebrates up to the reaction: her list empties; a later reaction shows again.
  await ada.c.mutation("reactions:markCelebrated", { spaceId: loop, upTo: reacted[0].at });
  await until(async () => forMe.get(ada).latest(), (v) => v.length === 0);
  await bo.c.mutation("messages:react", { messageId, emoji: "👍" });
  assert.equal((await until(async () => forMe.get(ada).latest(), (v) => v.length === 1))[0].emoji, "👍");

  // Cy leaves the company: his key state is gone at once; his leaving retired the key,
  // which the two left now both need, Cy no longer counted.
  await ada.c.mutation("companies:removeMember", { companyId, userId: cy.userId });
  await keyState(cy, (v) => v === null);
  for (const m of [ada, bo]) {
    const v = await keyState(m, (v) => v.withoutKeys === 0);
    assert.deepEqual({ version: v.version, iHaveIt: v.iHaveIt }, { version: null, iHaveIt: false });
    assert.deepEqual(v.needs.map((n) => n.userId).sort(), [ada.userId, bo.userId].sort());
  }
  for (const w of [...keys.values(), ...forMe.values()]) w.unsubscribe();
});
