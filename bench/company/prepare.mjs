// Builds the simulated company once and keeps it in a data folder with its people's
// credentials (company.json), so that later runs skip the slow sign-ups: companies of
// at most 500 people, each with a commons, loops of 8 to 40 and a few duets per
// person; every space has its key, so sealed messages are taken. Everything runs many
// at a time (each member from an address of its own, as on their own machines), so
// that a company of 2,000 takes minutes.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { randomUUID, randomBytes, generateKeyPairSync } from "node:crypto";
import { client, b64 } from "./wire.mjs";

export const COMPANY_SIZE = 500;
/** Calls under way at once while building: sign-ups hash outside the write lock. */
const WIDTH = 32;
const PASSWORD = "correct horse 1";
const spki = () => b64(generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }));
export const sealedKey = () => ({ epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) });

/** A deterministic shuffle, so that the same size gives the same company. */
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

async function pool(items, width, work) {
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => {
    while (next < items.length) {
      const i = next++;
      await work(items[i], i);
    }
  }));
}

async function signUp(url, email, i) {
  const c = client(url, i);
  const { tokens } = await c.action("auth:signIn", { provider: "password", params: { email, password: PASSWORD, flow: "signUp", name: email.split("@")[0] } });
  c.setAuth(async () => tokens.token);
  const keyId = randomUUID();
  await c.mutation("keys:setup", {
    keyId,
    publicKey: spki(),
    backup: { iv: b64(randomBytes(12)), ct: b64(randomBytes(150)), salt: b64(randomBytes(16)), iterations: 600000 },
    vault: sealedKey(),
    replace: false,
  });
  const { userId } = await c.query("keys:status", {});
  return { c, email, userId, keyId, refreshToken: tokens.refreshToken };
}

/** The company of `size` people in `dataDir`: read back when it was built before. */
export async function prepare(url, dataDir, size, log) {
  const file = path.join(dataDir, "company.json");
  if (existsSync(file)) {
    const saved = JSON.parse(readFileSync(file, "utf8"));
    if (saved.people.length >= size) return saved;
  }
  const random = seeded(size);
  const people = [];
  const t0 = Date.now();
  await pool(Array.from({ length: size }, (_, i) => i), WIDTH, async (i) => {
    people[i] = await signUp(url, `p${i}@company.bench`, i);
    if ((i + 1) % 100 === 0) log(`  signed up ${i + 1}/${size} (${((Date.now() - t0) / 1000).toFixed(0)} s)`);
  });
  const spaces = [];
  for (let first = 0; first < size; first += COMPANY_SIZE) {
    const staff = people.slice(first, first + COMPANY_SIZE);
    const [admin] = staff;
    const companyId = await admin.c.mutation("companies:create", { name: `Company ${first / COMPANY_SIZE + 1}` });
    await admin.c.mutation("invites:create", { companyId });
    const [{ code }] = await admin.c.query("invites:list", { companyId });
    await pool(staff.slice(1), WIDTH, (p) => p.c.mutation("invites:accept", { code }));
    for (const p of staff) p.companyId = companyId;
    // A duet opened twice is the same space: it is taken once, by whoever names it first.
    const taken = new Set();
    const made = async (maker, kind, spaceId, members) => {
      if (taken.has(spaceId)) return;
      taken.add(spaceId);
      await maker.c.mutation("keys:initSpace", { spaceId, grants: [{ userId: maker.userId, keyId: maker.keyId, sealed: sealedKey() }] });
      spaces.push({ spaceId, companyId, kind, members: members.map((m) => people.indexOf(m)) });
    };
    await made(admin, "commons", await admin.c.mutation("spaces:create", { companyId, kind: "commons", name: "All" }), staff);
    // Loops: everyone in one, of 8 to 40 people.
    const order = [...staff].sort(() => random() - 0.5);
    const groups = [];
    for (let at = 0; at < order.length; ) {
      const n = Math.min(order.length - at, 8 + Math.floor(random() * 33));
      const group = order.slice(at, at + n);
      at += n;
      if (group.length >= 2) groups.push(group);
    }
    await pool(groups, WIDTH, async (group, g) => {
      const spaceId = await group[0].c.mutation("spaces:create", { companyId, kind: "loop", name: `Loop ${g + 1}`, memberIds: group.slice(1).map((m) => m.userId) });
      await made(group[0], "loop", spaceId, group);
    });
    // Duets: each person with two colleagues.
    const pairs = staff.flatMap((p, i) => [1, 7].map((step) => [p, staff[(i + step) % staff.length]]).filter(([a, b]) => a !== b));
    await pool(pairs, WIDTH, async ([p, other]) => made(p, "duet", await p.c.mutation("spaces:openDuet", { companyId, withUserId: other.userId }), [p, other]));
    log(`  company ${first / COMPANY_SIZE + 1} set up (${((Date.now() - t0) / 1000).toFixed(0)} s)`);
  }
  await Promise.all(people.map((p) => p.c.close()));
  const saved = {
    people: people.map(({ email, userId, companyId, refreshToken }) => ({ email, password: PASSWORD, userId, companyId, refreshToken })),
    spaces,
  };
  writeFileSync(file, JSON.stringify(saved));
  log(`  company of ${size} built in ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  return saved;
}

/** Keeps the refresh tokens the members were given this run: the old ones are used up. */
export function saveTokens(dataDir, company, tokens) {
  for (const [i, t] of tokens) company.people[i].refreshToken = t;
  writeFileSync(path.join(dataDir, "company.json"), JSON.stringify(company));
}
