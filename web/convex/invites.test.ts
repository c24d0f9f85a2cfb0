import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import { companyWith, newBackend, person } from "../testing/backendFixture";

async function setUp() {
  const t = newBackend();
  const ada = await person(t, "Ada");
  const bo = await person(t, "Bo");
  const companyId = await companyWith(t, ada);
  return { t, ada, bo, companyId };
}

describe("invitations", () => {
  test("a link previews publicly, joins as member, switches, and keeps working", async () => {
    const { t, ada, bo, companyId } = await setUp();
    await ada.as.mutation(api.invites.create, { companyId });
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    expect(invite.code).toMatch(/^[A-HJ-NP-Z2-9]{16}$/);
    expect(invite.email).toBeUndefined();
    expect(invite.expiresAt! - Date.now()).toBeGreaterThan(13 * 24 * 3600_000);
    const preview = { ok: true, company: { _id: companyId, name: "Korvel", mark: "K" }, role: "member" };
    expect(await t.query(api.invites.preview, { code: invite.code })).toEqual({ ...preview, alreadyIn: false });
    // Typed in lower case with blanks around it.
    expect(await bo.as.mutation(api.invites.accept, { code: ` ${invite.code.toLowerCase()} ` })).toBe(companyId);
    expect(await bo.as.query(api.companies.mine, {})).toEqual({
      companies: [{ _id: companyId, name: "Korvel", mark: "K", role: "member" }],
      activeId: companyId,
    });
    expect(await bo.as.query(api.profiles.me, { companyId })).toMatchObject({ name: "Bo", role: "member" });
    expect(await bo.as.query(api.invites.preview, { code: invite.code })).toEqual({ ...preview, alreadyIn: true });
    // Accepting again changes nothing; a third person still may use the link.
    expect(await bo.as.mutation(api.invites.accept, { code: invite.code })).toBe(companyId);
    const cy = await person(t, "Cy");
    await cy.as.mutation(api.invites.accept, { code: invite.code });
    expect(await ada.as.query(api.companies.get, { companyId })).toMatchObject({ memberCount: 3 });
  });

  test("an admin invitation gives the admin role", async () => {
    const { t, ada, bo, companyId } = await setUp();
    await ada.as.mutation(api.invites.create, { companyId, role: "admin" });
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    expect(invite.role).toBe("admin");
    expect(await t.query(api.invites.preview, { code: invite.code })).toMatchObject({ ok: true, role: "admin" });
    await bo.as.mutation(api.invites.accept, { code: invite.code });
    expect(await bo.as.query(api.companies.get, { companyId })).toMatchObject({ myRole: "admin", adminCount: 2 });
  });

  test("a bound invitation works for its address only, once", async () => {
    const { t, ada, bo, companyId } = await setUp();
    await ada.as.mutation(api.invites.create, { companyId, email: "  Cy@Example.com " });
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    expect(invite.email).toBe("cy@example.com");
    expect(await t.query(api.invites.preview, { code: invite.code })).toMatchObject({ ok: true, forEmail: "cy@example.com" });
    await expect(bo.as.mutation(api.invites.accept, { code: invite.code })).rejects.toThrow(
      "This invitation is for cy@example.com — sign in with that address.",
    );
    const cy = await person(t, "Cy", "CY@example.com");
    await cy.as.mutation(api.invites.accept, { code: invite.code });
    expect(await t.query(api.invites.preview, { code: invite.code })).toEqual({ ok: false, reason: "used" });
    expect(await ada.as.query(api.invites.list, { companyId })).toEqual([]);
  });

  test.each([
    ["revoked", "That invitation was withdrawn."],
    ["expired", "That invitation has expired. Ask for a new one."],
    ["unknown", "That invitation link isn't valid. Ask whoever sent it for a new one."],
  ] as const)("a %s invitation previews as such and is refused", async (reason, message) => {
    const { t, ada, bo, companyId } = await setUp();
    const inviteId = await ada.as.mutation(api.invites.create, { companyId });
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    let code = invite.code;
    if (reason === "revoked") await ada.as.mutation(api.invites.revoke, { inviteId });
    if (reason === "expired") await t.run((ctx) => ctx.db.patch(inviteId, { expiresAt: Date.now() - 1 }));
    if (reason === "unknown") code = "ABCD234XYZ";
    expect(await bo.as.query(api.invites.preview, { code })).toEqual({ ok: false, reason });
    await expect(bo.as.mutation(api.invites.accept, { code })).rejects.toThrow(message);
    expect(await bo.as.query(api.companies.mine, {})).toEqual({ companies: [], activeId: null });
    // Revoked and expired ones leave the admin's list of open invitations.
    expect((await ada.as.query(api.invites.list, { companyId })).length).toBe(reason === "unknown" ? 1 : 0);
  });

  test.each(["", "   ", "x".repeat(500)])("preview of the code %j is unknown", async (code) => {
    const t = newBackend();
    expect(await t.query(api.invites.preview, { code })).toEqual({ ok: false, reason: "unknown" });
  });

  test("codes are distinct", async () => {
    const { ada, companyId } = await setUp();
    for (let i = 0; i < 40; i++) await ada.as.mutation(api.invites.create, { companyId });
    const codes = (await ada.as.query(api.invites.list, { companyId })).map((i) => i.code);
    expect(new Set(codes).size).toBe(40);
  });

  test("a bad address is refused; accepting signed out is refused", async () => {
    const { t, ada, companyId } = await setUp();
    await expect(ada.as.mutation(api.invites.create, { companyId, email: "not an address" })).rejects.toThrow(
      "doesn't look like an e-mail address",
    );
    await ada.as.mutation(api.invites.create, { companyId, email: "  " });
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    expect(invite.email).toBeUndefined();
    await expect(t.mutation(api.invites.accept, { code: invite.code })).rejects.toThrow("Sign in first.");
  });

  test("revoking in another company is refused as unknown", async () => {
    const { t, ada, bo, companyId } = await setUp();
    const inviteId = await ada.as.mutation(api.invites.create, { companyId });
    await bo.as.mutation(api.companies.create, { name: "Bo's" });
    await expect(bo.as.mutation(api.invites.revoke, { inviteId })).rejects.toThrow("no longer exists");
    await t.run((ctx) => ctx.db.delete(inviteId));
    await expect(ada.as.mutation(api.invites.revoke, { inviteId })).rejects.toThrow("no longer exists");
  });
});
