import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import { companyWith, fourPeople, newBackend, person } from "../testing/backendFixture";

describe("companies.create", () => {
  test("makes the caller its admin, active, with a profile not yet onboarded", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada Lind");
    const id = await ada.as.mutation(api.companies.create, { name: "  Korvel Labs ", dept: " Operations " });
    expect(await ada.as.query(api.companies.mine, {})).toEqual({
      companies: [{ _id: id, name: "Korvel Labs", mark: "KL", role: "admin" }],
      activeId: id,
    });
    const me = await ada.as.query(api.profiles.me, { companyId: id });
    expect(me).toMatchObject({ name: "Ada Lind", handle: "ada", dept: "Operations", role: "admin", photo: null });
    expect(me?.onboardedAt).toBeUndefined();
    expect(await ada.as.query(api.companies.get, { companyId: id })).toEqual({
      name: "Korvel Labs",
      memberCount: 1,
      adminCount: 1,
      myRole: "admin",
    });
  });

  test.each([
    [{ name: "" }, "Give the company a name."],
    [{ name: "   " }, "Give the company a name."],
    [{ name: "x".repeat(61) }, "Keep the company name to 60 characters or fewer."],
    [{ name: "Bad\u0007Bell" }, "can't contain control characters"],
    [{ name: "Fine", dept: "d".repeat(61) }, "Keep the department to 60 characters or fewer."],
  ])("refuses %j", async (args, message) => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    await expect(ada.as.mutation(api.companies.create, args)).rejects.toThrow(message);
    expect((await ada.as.query(api.companies.mine, {})).companies).toEqual([]);
  });

  test("a blank department is none and 60 characters are accepted", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const id = await ada.as.mutation(api.companies.create, { name: "n".repeat(60), dept: "   " });
    expect((await ada.as.query(api.profiles.me, { companyId: id }))?.dept).toBeUndefined();
  });

  test("signed out it is refused and the live queries answer empty", async () => {
    const t = newBackend();
    await expect(t.mutation(api.companies.create, { name: "Korvel" })).rejects.toThrow("Sign in first.");
    expect(await t.query(api.companies.mine, {})).toEqual({ companies: [], activeId: null });
  });

  test("a signed-out session stops answering at once", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    await companyWith(t, ada);
    await t.run(async (ctx) => {
      for (const s of await ctx.db.query("authSessions").collect()) await ctx.db.delete(s._id);
    });
    expect(await ada.as.query(api.companies.mine, {})).toEqual({ companies: [], activeId: null });
  });
});

describe("active company", () => {
  test("touch moves activeId; a company left falls back to the first", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo");
    const first = await companyWith(t, ada, [bo], "First");
    const second = await bo.as.mutation(api.companies.create, { name: "Second" });
    expect((await bo.as.query(api.companies.mine, {})).activeId).toBe(second);
    await bo.as.mutation(api.companies.touch, { companyId: first });
    expect((await bo.as.query(api.companies.mine, {})).activeId).toBe(first);
    await bo.as.mutation(api.companies.removeMember, { companyId: first, userId: bo.userId });
    expect(await bo.as.query(api.companies.mine, {})).toEqual({
      companies: [{ _id: second, name: "Second", mark: "S", role: "admin" }],
      activeId: second,
    });
  });

  test("touch on a company one is not in is refused", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const eve = await person(t, "Eve");
    const id = await companyWith(t, ada);
    await expect(eve.as.mutation(api.companies.touch, { companyId: id })).rejects.toThrow("not a member");
  });
});

describe("access", () => {
  // Live queries answer "nothing" to anyone outside, never an error that would
  // confirm the company exists.
  test.each([
    ["companies.get", api.companies.get, null],
    ["companies.members", api.companies.members, []],
    ["profiles.me", api.profiles.me, null],
    ["invites.list", api.invites.list, []],
  ] as const)("%s answers outsiders with nothing", async (_name, fn, nothing) => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const eve = await person(t, "Eve");
    const id = await companyWith(t, ada);
    await eve.as.mutation(api.companies.create, { name: "Other" });
    expect(await t.query(fn, { companyId: id })).toEqual(nothing);
    expect(await eve.as.query(fn, { companyId: id })).toEqual(nothing);
    // A company that no longer exists reads the same.
    const gone = await ada.as.mutation(api.companies.create, { name: "Gone" });
    await ada.as.mutation(api.companies.removeMember, { companyId: gone, userId: ada.userId });
    expect(await ada.as.query(fn, { companyId: gone })).toEqual(nothing);
  });

  test("a member sees the company but not its invitations", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo");
    const id = await companyWith(t, ada, [bo]);
    expect(await bo.as.query(api.companies.get, { companyId: id })).toMatchObject({ memberCount: 2, adminCount: 1, myRole: "member" });
    expect(await bo.as.query(api.invites.list, { companyId: id })).toEqual([]);
    expect((await ada.as.query(api.invites.list, { companyId: id })).length).toBe(1);
  });

  type Case = [who: "outsider" | "member" | "signedOut", action: string, message: string];
  const cases: Case[] = [
    ["outsider", "rename", "not a member"],
    ["member", "rename", "Only admins"],
    ["signedOut", "rename", "Sign in first."],
    ["outsider", "setRole", "not a member"],
    ["member", "setRole", "Only admins"],
    ["outsider", "remove", "not a member"],
    ["member", "remove", "Only admins"],
    ["outsider", "invite", "not a member"],
    ["member", "invite", "Only admins"],
    ["outsider", "revoke", "no longer exists"],
    ["member", "revoke", "Only admins"],
  ];
  test.each(cases)("%s: %s is refused", async (who, action, message) => {
    const { t, ada, bo, cy, eve, companyId } = await fourPeople();
    const inviteId = await ada.as.mutation(api.invites.create, { companyId });
    const caller = who === "outsider" ? eve.as : who === "member" ? bo.as : t;
    const run: Record<string, () => Promise<unknown>> = {
      rename: () => caller.mutation(api.companies.rename, { companyId, name: "Taken" }),
      setRole: () => caller.mutation(api.companies.setRole, { companyId, userId: cy.userId, role: "admin" }),
      remove: () => caller.mutation(api.companies.removeMember, { companyId, userId: cy.userId }),
      invite: () => caller.mutation(api.invites.create, { companyId }),
      revoke: () => caller.mutation(api.invites.revoke, { inviteId }),
    };
    await expect(run[action]()).rejects.toThrow(message);
    // Nothing changed.
    expect(await ada.as.query(api.companies.get, { companyId })).toEqual({ name: "Korvel", memberCount: 3, adminCount: 1, myRole: "admin" });
    expect((await ada.as.query(api.invites.list, { companyId })).map((i) => i._id)).toContain(inviteId);
  });
});

describe("roles and leaving", () => {
  test("an admin renames, promotes and removes; changes show in the live lists", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo Brask");
    const cy = await person(t, "Cy");
    const companyId = await companyWith(t, ada, [bo, cy]);
    await ada.as.mutation(api.companies.rename, { companyId, name: " Korvel Group " });
    expect((await bo.as.query(api.companies.mine, {})).companies[0]).toMatchObject({ name: "Korvel Group", mark: "KG", role: "member" });
    await ada.as.mutation(api.companies.setRole, { companyId, userId: bo.userId, role: "admin" });
    expect(await bo.as.query(api.companies.get, { companyId })).toMatchObject({ adminCount: 2, myRole: "admin" });
    await ada.as.mutation(api.companies.removeMember, { companyId, userId: cy.userId });
    const members = await ada.as.query(api.companies.members, { companyId });
    expect(members.map((m) => [m.name, m.role, m.isMe])).toEqual([
      ["Ada", "admin", true],
      ["Bo Brask", "admin", false],
    ]);
    expect(await cy.as.query(api.companies.mine, {})).toEqual({ companies: [], activeId: null });
    await expect(ada.as.mutation(api.companies.setRole, { companyId, userId: cy.userId, role: "admin" })).rejects.toThrow(
      "isn't in this company",
    );
  });

  test("the last admin can neither step down nor leave while others stay", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo");
    const companyId = await companyWith(t, ada, [bo]);
    await expect(ada.as.mutation(api.companies.setRole, { companyId, userId: ada.userId, role: "member" })).rejects.toThrow(
      "needs an admin",
    );
    await expect(ada.as.mutation(api.companies.removeMember, { companyId, userId: ada.userId })).rejects.toThrow(
      "only admin",
    );
    expect(await ada.as.query(api.companies.get, { companyId })).toMatchObject({ memberCount: 2, adminCount: 1 });
    // With a second admin both become possible.
    await ada.as.mutation(api.companies.setRole, { companyId, userId: bo.userId, role: "admin" });
    await ada.as.mutation(api.companies.setRole, { companyId, userId: ada.userId, role: "member" });
    await expect(bo.as.mutation(api.companies.setRole, { companyId, userId: bo.userId, role: "member" })).rejects.toThrow(
      "needs an admin",
    );
    await ada.as.mutation(api.companies.removeMember, { companyId, userId: ada.userId });
    expect(await bo.as.query(api.companies.get, { companyId })).toEqual({ name: "Korvel", memberCount: 1, adminCount: 1, myRole: "admin" });
  });

  test("a member may leave; the last person leaving closes the company and its invitations", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo");
    const companyId = await companyWith(t, ada, [bo]);
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    await bo.as.mutation(api.companies.removeMember, { companyId, userId: bo.userId });
    expect(await bo.as.query(api.profiles.me, { companyId })).toBeNull();
    await ada.as.mutation(api.companies.removeMember, { companyId, userId: ada.userId });
    expect(await t.query(api.invites.preview, { code: invite.code })).toEqual({ ok: false, reason: "unknown" });
    await t.run(async (ctx) => {
      expect(await ctx.db.get(companyId)).toBeNull();
      expect(await ctx.db.query("invites").collect()).toEqual([]);
    });
  });
});
