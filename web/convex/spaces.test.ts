import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { fourPeople, person, type Person } from "../testing/backendFixture";

const world = fourPeople;

const names = async (p: Person, companyId: Id<"companies">) =>
  (await p.as.query(api.spaces.mine, { companyId })).map((r) => `${r.kind}:${r.name}`);

describe("spaces.openDuet", () => {
  test("one duet per pair: both sides get the same space, named after the other person", async () => {
    const { ada, bo, cy, companyId } = await world();
    const duet = await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId });
    expect(await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId })).toBe(duet);
    expect(await bo.as.mutation(api.spaces.openDuet, { companyId, withUserId: ada.userId })).toBe(duet);
    expect(await names(ada, companyId)).toEqual(["duet:Bo"]);
    const [row] = await bo.as.query(api.spaces.mine, { companyId });
    expect(row).toMatchObject({ _id: duet, name: "Ada", mark: "A", preview: null, unread: 0 });
    expect(row.other).toMatchObject({ name: "Ada", photo: null, here: false });
    expect(await names(cy, companyId)).toEqual([]);
    const info = await cy.as.query(api.spaces.info, { spaceId: duet });
    expect(info).toBeNull();
  });

  test.each([
    ["with oneself", "self", "A duet needs someone else"],
    ["with someone of another company", "eve", "That person isn't in this company."],
  ] as const)("refuses a duet %s", async (_what, target, message) => {
    const { ada, eve, companyId } = await world();
    const withUserId = target === "self" ? ada.userId : eve.userId;
    await expect(ada.as.mutation(api.spaces.openDuet, { companyId, withUserId })).rejects.toThrow(message);
    expect(await names(ada, companyId)).toEqual([]);
  });
});

describe("spaces.create", () => {
  test("a loop holds the maker (as owner) and the picked people, once each; privacy follows the kind", async () => {
    const { ada, bo, cy, companyId } = await world();
    const spaceId = await bo.as.mutation(api.spaces.create, {
      companyId,
      kind: "loop",
      name: "  Grade 7 teachers ",
      purpose: " Marking ",
      isPrivate: false,
      memberIds: [ada.userId, bo.userId, ada.userId],
    });
    expect(await names(ada, companyId)).toEqual(["loop:Grade 7 teachers"]);
    expect(await names(cy, companyId)).toEqual([]);
    const info = await ada.as.query(api.spaces.info, { spaceId });
    expect(info).toMatchObject({ kind: "loop", name: "Grade 7 teachers", mark: "G7", purpose: "Marking" });
    expect(info!.createdBy).toMatchObject({ name: "Bo", isMe: false });
    expect(info!.members.map((m) => [m.name, m.role, m.isMe])).toEqual([
      ["Ada", "member", true],
      ["Bo", "owner", false],
    ]);
    expect(await cy.as.query(api.spaces.info, { spaceId })).toBeNull();
  });

  test("a commons gathers everyone in the company, people who join later too", async () => {
    const { t, ada, bo, companyId } = await world();
    const spaceId = await ada.as.mutation(api.spaces.create, { companyId, kind: "commons", name: "Announcements", purpose: "" });
    const dee = await person(t, "Dee");
    await ada.as.mutation(api.invites.create, { companyId });
    const [invite] = await ada.as.query(api.invites.list, { companyId });
    await dee.as.mutation(api.invites.accept, { code: invite.code });
    expect(await names(dee, companyId)).toEqual(["commons:Announcements"]);
    const info = await bo.as.query(api.spaces.info, { spaceId });
    expect(info!.purpose).toBeUndefined();
    expect(info!.members.map((m) => `${m.name}:${m.role}`)).toEqual(["Ada:owner", "Bo:member", "Cy:member", "Dee:member"]);
  });

  const long = (n: number) => "x".repeat(n);
  test.each([
    ["a blank name", { name: "   " }, "Give the loop a name."],
    ["a name over 60 characters", { name: long(61) }, "Keep the name to 60 characters or fewer."],
    ["a purpose over 120 characters", { purpose: long(121) }, "Keep the purpose to 120 characters or fewer."],
    ["a control character", { name: "Plan\u0007" }, "can't contain control characters"],
    ["a duet", { kind: "duet" }, "Validator"],
  ])("refuses %s and creates nothing", async (_what, change, message) => {
    const { ada, companyId } = await world();
    const args = { companyId, kind: "loop", name: "Plans", purpose: "", ...change } as never;
    await expect(ada.as.mutation(api.spaces.create, args)).rejects.toThrow(message);
    expect(await names(ada, companyId)).toEqual([]);
  });

  test("60 and 120 characters are accepted", async () => {
    const { ada, companyId } = await world();
    await ada.as.mutation(api.spaces.create, { companyId, kind: "loop", name: long(60), purpose: long(120) });
    expect(await names(ada, companyId)).toEqual([`loop:${long(60)}`]);
  });

  test("a member id from another company refuses the whole loop", async () => {
    const { ada, bo, eve, companyId } = await world();
    const args = { companyId, kind: "loop" as const, name: "Plans", memberIds: [bo.userId, eve.userId] };
    await expect(ada.as.mutation(api.spaces.create, args)).rejects.toThrow("Everyone you add must be in this company.");
    expect(await names(bo, companyId)).toEqual([]);
  });

  test("only admins may start a commons; creatable says so", async () => {
    const { ada, bo, eve, companyId } = await world();
    expect(await ada.as.query(api.spaces.creatable, { companyId })).toEqual({ loop: true, commons: true });
    expect(await bo.as.query(api.spaces.creatable, { companyId })).toEqual({ loop: true, commons: false });
    expect(await eve.as.query(api.spaces.creatable, { companyId })).toEqual({ loop: false, commons: false });
    await expect(bo.as.mutation(api.spaces.create, { companyId, kind: "commons", name: "All" })).rejects.toThrow(
      "Only admins can start a commons.",
    );
  });
});

test("spaces.people lists the company, the caller included, by name", async () => {
  const { ada, bo, companyId } = await world();
  const people = await bo.as.query(api.spaces.people, { companyId });
  expect(people.map((p) => [p.name, p.handle])).toEqual([["Ada", "ada"], ["Bo", "bo"], ["Cy", "cy"]]);
  expect(people[0]).toEqual({ userId: ada.userId, name: "Ada", handle: "ada", avatarColor: expect.any(Number), photo: null });
});

describe("access", () => {
  // Each caller is refused the same way whether or not the company or space exists.
  const callers = ["signed out", "a member of another company"] as const;
  test.each(callers)("%s reads nothing of the company or its spaces", async (who) => {
    const w = await world();
    const spaceId = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "commons", name: "All" });
    const as = who === "signed out" ? w.t : w.eve.as;
    const companyId = w.companyId;
    expect(await as.query(api.spaces.mine, { companyId })).toEqual([]);
    expect(await as.query(api.spaces.people, { companyId })).toEqual([]);
    expect(await as.query(api.spaces.creatable, { companyId })).toEqual({ loop: false, commons: false });
    expect(await as.query(api.spaces.info, { spaceId })).toBeNull();
    const refusal = who === "signed out" ? "Sign in first." : "You are not a member of that company.";
    await expect(as.mutation(api.spaces.openDuet, { companyId, withUserId: w.bo.userId })).rejects.toThrow(refusal);
    await expect(as.mutation(api.spaces.create, { companyId, kind: "loop", name: "X" })).rejects.toThrow(refusal);
    expect(await names(w.bo, companyId)).toEqual(["commons:All"]);
  });

  test("a space id that names no space reads as a space one is not in", async () => {
    const { ada, companyId } = await world();
    for (const spaceId of ["", "not-an-id", companyId, `${companyId}x`]) {
      expect(await ada.as.query(api.spaces.info, { spaceId })).toBeNull();
    }
  });

  test("a person removed from the company loses its spaces at once", async () => {
    const { ada, bo, companyId } = await world();
    const duet = await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId });
    await ada.as.mutation(api.companies.removeMember, { companyId, userId: bo.userId });
    expect(await bo.as.query(api.spaces.info, { spaceId: duet })).toBeNull();
    expect(await bo.as.query(api.spaces.mine, { companyId })).toEqual([]);
    // Ada still has the duet, with its other side gone.
    expect(await ada.as.query(api.spaces.mine, { companyId })).toMatchObject([{ name: "Former member", mark: "?" }]);
  });
});
