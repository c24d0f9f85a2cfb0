import { describe, expect, test } from "vitest";
import { randomUUID } from "node:crypto";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { companyWith, newBackend, person, type Backend, type Person } from "../testing/backendFixture";
import { accountKey, b64, grantsFor, sealed, spki } from "../testing/keyMaterial";

async function setUp(p: Person, replace = false) {
  const key = accountKey({ replace });
  await p.as.mutation(api.keys.setup, key);
  return key;
}

async function loop(t: Backend, companyId: Id<"companies">, members: Person[], kind: "loop" | "commons" = "loop") {
  return await t.run(async (ctx) => {
    const spaceId = await ctx.db.insert("spaces", { companyId, kind, name: "Planning" });
    if (kind !== "commons") {
      for (const m of members) await ctx.db.insert("spaceMembers", { spaceId, companyId, userId: m.userId });
    }
    return spaceId;
  });
}

async function world() {
  const t = newBackend();
  const ada = await person(t, "Ada");
  const bo = await person(t, "Bo");
  const cy = await person(t, "Cy"); // same company, not in the loop
  const eve = await person(t, "Eve"); // another company
  const companyId = await companyWith(t, ada, [bo, cy]);
  await eve.as.mutation(api.companies.create, { name: "Elsewhere" });
  const spaceId = await loop(t, companyId, [ada, bo]);
  const eveSpace = await loop(t, (await eve.as.query(api.companies.mine, {})).activeId!, [eve]);
  return { t, ada, bo, cy, eve, companyId, spaceId, eveSpace };
}

/** Ada makes the loop's first key with grants for everyone who needs one. */
async function firstKey(w: Awaited<ReturnType<typeof world>>) {
  const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
  return await w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: grantsFor(state!.needs) });
}

describe("keys.setup and keys.status", () => {
  test("stores the caller's key; status reads it back; signed out both refuse", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    expect(await ada.as.query(api.keys.status, {})).toEqual({ userId: ada.userId, key: null });
    const key = await setUp(ada);
    const { replace: _r, ...record } = key;
    expect(await ada.as.query(api.keys.status, {})).toEqual({ userId: ada.userId, key: record });
    expect(await t.query(api.keys.status, {})).toBeNull();
    await expect(t.mutation(api.keys.setup, accountKey())).rejects.toThrow("Sign in first.");
  });

  test("without replace an existing key is never overwritten; with it the key and its id change", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const first = await setUp(ada);
    await expect(ada.as.mutation(api.keys.setup, accountKey())).rejects.toThrow("already turned on");
    expect((await ada.as.query(api.keys.status, {}))?.key?.keyId).toBe(first.keyId);
    await expect(ada.as.mutation(api.keys.setup, accountKey({ keyId: first.keyId, replace: true }))).rejects.toThrow(
      "already in use",
    );
    const second = await setUp(ada, true);
    expect((await ada.as.query(api.keys.status, {}))?.key).toMatchObject({ keyId: second.keyId, publicKey: second.publicKey });
  });

  test("one account's setup never touches another's key", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo");
    const adaKey = await setUp(ada);
    await setUp(bo);
    await setUp(bo, true);
    expect((await ada.as.query(api.keys.status, {}))?.key?.keyId).toBe(adaKey.keyId);
  });

  const backup = accountKey().backup;
  test.each([
    ["a key id that is not a UUID", { keyId: "not-a-uuid" }, "key id is malformed"],
    ["an upper-case key id", { keyId: randomUUID().toUpperCase() }, "key id is malformed"],
    ["a public key of another curve", { publicKey: b64(91) }, "not a P-256 key"],
    ["a truncated public key", { publicKey: spki().slice(0, 100) }, "public key is malformed"],
    ["base64 without padding", { publicKey: spki().replace(/=+$/, "") }, "public key is malformed"],
    ["a backup below 600000 iterations", { backup: { ...backup, iterations: 599999 } }, "not protected strongly enough"],
    ["a backup above 10,000,000 iterations", { backup: { ...backup, iterations: 10_000_001 } }, "more than 10,000,000"],
    ["a fractional iteration count", { backup: { ...backup, iterations: 600000.5 } }, "iteration count is malformed"],
    ["a short salt", { backup: { ...backup, salt: b64(8) } }, "salt is malformed"],
    ["a backup IV of 16 bytes", { backup: { ...backup, iv: b64(16) } }, "IV is malformed"],
    ["an oversized backup", { backup: { ...backup, ct: b64(4096) } }, "key backup is malformed"],
    ["a vault of the wrong size", { vault: { ...sealed(), ct: b64(64) } }, "sealed key is malformed"],
  ])("refuses %s", async (_what, overrides, message) => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    await expect(ada.as.mutation(api.keys.setup, accountKey(overrides))).rejects.toThrow(message);
    expect((await ada.as.query(api.keys.status, {}))?.key).toBeNull();
  });

  test("10,000,000 iterations are still accepted", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    await ada.as.mutation(api.keys.setup, accountKey({ backup: { ...accountKey().backup, iterations: 10_000_000 } }));
    expect((await ada.as.query(api.keys.status, {}))?.key?.backup.iterations).toBe(10_000_000);
  });
});

describe("keys.space", () => {
  test("lists members with a key as needing it, the caller included, and counts those without", async () => {
    const w = await world();
    const adaKey = await setUp(w.ada);
    expect(await w.ada.as.query(api.keys.space, { spaceId: w.spaceId })).toEqual({
      version: null,
      needs: [{ userId: w.ada.userId, keyId: adaKey.keyId, publicKey: adaKey.publicKey }],
      iHaveIt: false,
      withoutKeys: 1,
    });
  });

  test("answers null to the signed out, non-members, other companies and gone spaces", async () => {
    const w = await world();
    await setUp(w.ada);
    await firstKey(w);
    expect(await w.t.query(api.keys.space, { spaceId: w.spaceId })).toBeNull();
    expect(await w.cy.as.query(api.keys.space, { spaceId: w.spaceId })).toBeNull();
    expect(await w.eve.as.query(api.keys.space, { spaceId: w.spaceId })).toBeNull();
    expect(await w.ada.as.query(api.keys.space, { spaceId: w.eveSpace })).toBeNull();
    await w.t.run((ctx) => ctx.db.delete(w.spaceId));
    expect(await w.ada.as.query(api.keys.space, { spaceId: w.spaceId })).toBeNull();
  });

  test("another table's id is refused by the argument check", async () => {
    const w = await world();
    await expect(
      w.ada.as.query(api.keys.space, { spaceId: w.companyId as unknown as Id<"spaces"> }),
    ).rejects.toThrow();
  });

  test("the commons holds the whole company, and a removed member loses it", async () => {
    const w = await world();
    const commons = await loop(w.t, w.companyId, [], "commons");
    for (const p of [w.ada, w.bo, w.cy]) await setUp(p);
    const state = await w.cy.as.query(api.keys.space, { spaceId: commons });
    expect(state?.needs.map((n) => n.userId).sort()).toEqual([w.ada.userId, w.bo.userId, w.cy.userId].sort());
    expect(await w.eve.as.query(api.keys.space, { spaceId: commons })).toBeNull();
    await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.cy.userId });
    expect(await w.cy.as.query(api.keys.space, { spaceId: commons })).toBeNull();
    expect((await w.ada.as.query(api.keys.space, { spaceId: commons }))?.needs).toHaveLength(2);
  });
});

describe("keys.initSpace", () => {
  test("makes version 1 with the grants; the members read only their own", async () => {
    const w = await world();
    const adaKey = await setUp(w.ada);
    const boKey = await setUp(w.bo);
    const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
    const grants = grantsFor(state!.needs);
    expect(await w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants })).toEqual({ created: true, version: 1 });
    const adaGrant = grants.find((g) => g.userId === w.ada.userId)!;
    expect(await w.ada.as.query(api.keys.mine, {})).toEqual([{ spaceId: w.spaceId, version: 1, sealed: adaGrant.sealed }]);
    expect((await w.bo.as.query(api.keys.mine, {}))[0].sealed).toEqual(grants.find((g) => g.userId === w.bo.userId)!.sealed);
    expect(await w.cy.as.query(api.keys.mine, {})).toEqual([]);
    expect(await w.t.query(api.keys.mine, {})).toEqual([]);
    expect(await w.bo.as.query(api.keys.space, { spaceId: w.spaceId })).toEqual({
      version: 1,
      needs: [],
      iHaveIt: true,
      withoutKeys: 0,
    });
    expect([adaKey.keyId, boKey.keyId]).toContain(state!.needs[0].keyId);
  });

  test("of two windows racing for the first key, only the first wins", async () => {
    const w = await world();
    await setUp(w.ada);
    await setUp(w.bo);
    // Both read "no key" before either stores one.
    const seenByAda = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
    const seenByBo = await w.bo.as.query(api.keys.space, { spaceId: w.spaceId });
    const adaGrants = grantsFor(seenByAda!.needs);
    const boGrants = grantsFor(seenByBo!.needs);
    const [a, b] = await Promise.all([
      w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: adaGrants }),
      w.bo.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: boGrants }),
    ]);
    expect([a, b].filter((r) => r.created)).toHaveLength(1);
    expect(a.version).toBe(1);
    expect(b.version).toBe(1);
    // The winner's grants are the only ones stored.
    const winner = a.created ? adaGrants : boGrants;
    expect((await w.bo.as.query(api.keys.mine, {}))[0].sealed).toEqual(winner.find((g) => g.userId === w.bo.userId)!.sealed);
    const rows = await w.t.run((ctx) => ctx.db.query("spaceGrants").collect());
    expect(rows).toHaveLength(2);
    expect(await w.t.run((ctx) => ctx.db.query("spaceKeys").collect())).toHaveLength(1);
  });

  type Refusal = [what: string, run: (w: Awaited<ReturnType<typeof world>>) => Promise<unknown>, message: string];
  const refusals: Refusal[] = [
    ["signed out", (w) => w.t.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: [] }), "Sign in first."],
    ["a non-member", (w) => w.cy.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: [] }), "not in that conversation"],
    ["another company's member", (w) => w.eve.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: [] }), "not in that conversation"],
    [
      "a grant to someone outside the space",
      async (w) => {
        const cyKey = await setUp(w.cy);
        const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
        const grants = [...grantsFor(state!.needs), ...grantsFor([{ userId: w.cy.userId, keyId: cyKey.keyId }])];
        return w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants });
      },
      "people in the conversation",
    ],
    [
      "a key without the maker's own copy",
      async (w) => {
        const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
        const grants = grantsFor(state!.needs.filter((n) => n.userId !== w.ada.userId));
        return w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants });
      },
      "your own copy",
    ],
    [
      "two grants for one person",
      async (w) => {
        const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
        const grants = grantsFor([...state!.needs, ...state!.needs]);
        return w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants });
      },
      "only one grant",
    ],
    [
      "a grant that is not a sealed 32-byte secret",
      async (w) => {
        const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
        const grants = grantsFor(state!.needs).map((g) => ({ ...g, sealed: { ...g.sealed, ct: b64(40) } }));
        return w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants });
      },
      "sealed key is malformed",
    ],
  ];
  test.each(refusals)("refuses %s and stores nothing", async (_what, run, message) => {
    const w = await world();
    await setUp(w.ada);
    await setUp(w.bo);
    await expect(run(w)).rejects.toThrow(message);
    expect(await w.t.run((ctx) => ctx.db.query("spaceKeys").collect())).toEqual([]);
    expect(await w.t.run((ctx) => ctx.db.query("spaceGrants").collect())).toEqual([]);
  });

  test("a maker without an account key is refused", async () => {
    const w = await world();
    await expect(w.ada.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: [] })).rejects.toThrow(
      "Turn on encryption first.",
    );
  });
});

describe("keys.grant", () => {
  async function withLateJoiner() {
    const w = await world();
    await setUp(w.ada);
    await firstKey(w); // Bo has no key yet: no grant for him
    const boKey = await setUp(w.bo);
    return { ...w, boKey };
  }

  test("a holder passes the current key to a member who set up since", async () => {
    const w = await withLateJoiner();
    const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
    expect(state).toMatchObject({ version: 1, iHaveIt: true, withoutKeys: 0 });
    expect(state!.needs).toEqual([{ userId: w.bo.userId, keyId: w.boKey.keyId, publicKey: w.boKey.publicKey }]);
    expect(await w.bo.as.query(api.keys.space, { spaceId: w.spaceId })).toMatchObject({ iHaveIt: false });
    await w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: grantsFor(state!.needs) });
    expect(await w.bo.as.query(api.keys.mine, {})).toHaveLength(1);
    expect(await w.bo.as.query(api.keys.space, { spaceId: w.spaceId })).toMatchObject({ iHaveIt: true, needs: [] });
  });

  test("an existing grant is never overwritten", async () => {
    const w = await withLateJoiner();
    const need = [{ userId: w.bo.userId, keyId: w.boKey.keyId }];
    const first = grantsFor(need);
    await w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: first });
    await w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: grantsFor(need) });
    expect(await w.bo.as.query(api.keys.mine, {})).toEqual([{ spaceId: w.spaceId, version: 1, sealed: first[0].sealed }]);
  });

  test("a grant for a key the member has since replaced is dropped", async () => {
    const w = await withLateJoiner();
    await setUp(w.bo, true);
    await w.ada.as.mutation(api.keys.grant, {
      spaceId: w.spaceId,
      version: 1,
      grants: grantsFor([{ userId: w.bo.userId, keyId: w.boKey.keyId }]),
    });
    expect(await w.t.run((ctx) => ctx.db.query("spaceGrants").collect())).toHaveLength(1);
  });

  type Refusal = [what: string, run: (w: Awaited<ReturnType<typeof withLateJoiner>>) => Promise<unknown>, message: string];
  const boGrant = (w: Awaited<ReturnType<typeof withLateJoiner>>) => grantsFor([{ userId: w.bo.userId, keyId: w.boKey.keyId }]);
  const refusals: Refusal[] = [
    ["signed out", (w) => w.t.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: boGrant(w) }), "Sign in first."],
    ["a member who does not hold the key", (w) => w.bo.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: boGrant(w) }), "don't hold"],
    ["a non-member", (w) => w.cy.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: boGrant(w) }), "not in that conversation"],
    ["another company's member", (w) => w.eve.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: boGrant(w) }), "not in that conversation"],
    ["a version that is not current", (w) => w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 2, grants: boGrant(w) }), "current key"],
    [
      "a grant to someone outside the space",
      async (w) => {
        const cyKey = await setUp(w.cy);
        const grants = grantsFor([{ userId: w.cy.userId, keyId: cyKey.keyId }]);
        return w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants });
      },
      "people in the conversation",
    ],
    [
      "a grant to a member without a key",
      async (w) => {
        await w.t.run(async (ctx) => {
          const { spaceId, companyId } = w;
          await ctx.db.insert("spaceMembers", { spaceId, companyId, userId: w.cy.userId });
        });
        const grants = grantsFor([{ userId: w.cy.userId, keyId: randomUUID() }]);
        return w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants });
      },
      "hasn't turned on encryption",
    ],
  ];
  test.each(refusals)("refuses %s", async (_what, run, message) => {
    const w = await withLateJoiner();
    await expect(run(w)).rejects.toThrow(message);
    expect(await w.bo.as.query(api.keys.mine, {})).toEqual([]);
  });
});

describe("after a passphrase reset", () => {
  test("grants to the old key stop counting and the member is listed as needing the key again", async () => {
    const w = await world();
    await setUp(w.ada);
    await setUp(w.bo);
    await firstKey(w);
    const newKey = await setUp(w.bo, true);
    expect(await w.bo.as.query(api.keys.mine, {})).toEqual([]);
    expect(await w.bo.as.query(api.keys.space, { spaceId: w.spaceId })).toMatchObject({ version: 1, iHaveIt: false });
    const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
    expect(state!.needs).toEqual([{ userId: w.bo.userId, keyId: newKey.keyId, publicKey: newKey.publicKey }]);
    // A reset member cannot pass on a key they can no longer open.
    await expect(
      w.bo.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: grantsFor(state!.needs) }),
    ).rejects.toThrow("don't hold");
    await w.ada.as.mutation(api.keys.grant, { spaceId: w.spaceId, version: 1, grants: grantsFor(state!.needs) });
    expect(await w.bo.as.query(api.keys.mine, {})).toHaveLength(1);
  });

  test("when no current member can open the newest key, the next key gets the next version", async () => {
    const w = await world();
    await setUp(w.ada);
    await setUp(w.bo);
    expect((await firstKey(w)).version).toBe(1);
    await setUp(w.ada, true);
    await setUp(w.bo, true);
    const state = await w.ada.as.query(api.keys.space, { spaceId: w.spaceId });
    expect(state).toMatchObject({ version: null, iHaveIt: false });
    expect(state!.needs).toHaveLength(2);
    expect(await firstKey(w)).toEqual({ created: true, version: 2 });
    expect(await w.bo.as.query(api.keys.mine, {})).toEqual([expect.objectContaining({ version: 2 })]);
  });

  test("when the only holder leaves the space, the key is made anew", async () => {
    const w = await world();
    await setUp(w.ada);
    await firstKey(w); // only Ada holds version 1
    await w.t.run(async (ctx) => {
      const row = await ctx.db
        .query("spaceMembers")
        .withIndex("by_space_and_user", (q) => q.eq("spaceId", w.spaceId).eq("userId", w.ada.userId))
        .unique();
      await ctx.db.delete(row!._id);
    });
    await setUp(w.bo);
    const state = await w.bo.as.query(api.keys.space, { spaceId: w.spaceId });
    expect(state?.version).toBeNull();
    expect(
      await w.bo.as.mutation(api.keys.initSpace, { spaceId: w.spaceId, grants: grantsFor(state!.needs) }),
    ).toEqual({ created: true, version: 2 });
  });
});
