// A company of real accounts on a running backend, for tests of what its members see:
// signed-in clients, one company everyone joined through its link, and space keys so
// that sealed messages are taken.
import { randomBytes, randomUUID, generateKeyPairSync } from "node:crypto";
import { before, after } from "node:test";
import { startBackend } from "../testing/startBackend.mjs";
import { client, signUp, until } from "./helpers.mjs";

const b64 = (bytes) => Buffer.from(bytes).toString("base64");
/** A sealed message text as the front end sends it (the server keeps it unopened). */
export const box = (v = 1) => ({ v, iv: b64(randomBytes(12)), ct: b64(randomBytes(60)) });
const spki = () => b64(generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }));
const sealed = () => ({ epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) });

/** A backend for one test file, started before its tests; it and the clients they open end after them. */
export function testBackend() {
  const world = { url: "", clients: [] };
  let b;
  before(async () => {
    b = await startBackend();
    world.url = b.url;
  });
  after(async () => {
    for (const c of world.clients) await c.close();
    await b?.stop();
  });
  return world;
}

/** A new account signed in on a client of its own, closed with the backend. */
export async function signedIn(world, email) {
  const c = client(world.url);
  world.clients.push(c);
  const tokens = await signUp(c, email);
  c.setAuth(async () => tokens.token);
  const { userId } = await until(() => c.query("keys:status", {}), (v) => v !== null);
  return { c, userId };
}

/** Accounts signed in one after another, in the order of their addresses. */
export async function signedInAll(world, emails) {
  const all = [];
  for (const email of emails) all.push(await signedIn(world, email));
  return all;
}

/** The first member's new company, every other member in it through its link. */
export async function companyOf([admin, ...others]) {
  const companyId = await admin.c.mutation("companies:create", { name: "Korvel" });
  await admin.c.mutation("invites:create", { companyId });
  const [{ code }] = await admin.c.query("invites:list", { companyId });
  for (const m of others) await m.c.mutation("invites:accept", { code });
  return companyId;
}

/** Ada, Bo and Cy (named so) in a new company and in a loop Ada starts with both. */
export async function threeInALoop(world, domain, loopName) {
  const members = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@${domain}`));
  const [ada, bo, cy] = members;
  const companyId = await companyOf(members);
  for (const [m, name] of [[ada, "Ada"], [bo, "Bo"], [cy, "Cy"]]) await m.c.mutation("profiles:updateSettings", { companyId, name });
  const loop = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: loopName, memberIds: [bo.userId, cy.userId] });
  return { members, companyId, loop };
}

/**
 * Sets up `m`'s account key and gives each space a key granted to them; returns how to
 * make a space's next key (after someone left), which answers with its version.
 */
export async function keyed(m, spaceIds) {
  const keyId = randomUUID();
  const backup = { iv: b64(randomBytes(12)), ct: b64(randomBytes(150)), salt: b64(randomBytes(16)), iterations: 600000 };
  await m.c.mutation("keys:setup", { keyId, publicKey: spki(), backup, vault: sealed(), replace: false });
  const init = (spaceId) => m.c.mutation("keys:initSpace", { spaceId, grants: [{ userId: m.userId, keyId, sealed: sealed() }] });
  for (const spaceId of spaceIds) await init(spaceId);
  return init;
}
