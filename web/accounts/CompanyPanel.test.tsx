// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";

// The live queries and mutations of the panel, faked per test.
const backend = fakeBackend();
const { answers, asked, calls } = backend;

vi.mock("@/data/companies", () => ({
  useCompanySummary: backend.query("companies:get"),
  useMembers: backend.query("companies:members"),
  useRenameCompany: backend.mutation("companies:rename"),
  useSetRole: backend.mutation("companies:setRole"),
  useRemoveMember: backend.mutation("companies:removeMember"),
}));
vi.mock("@/data/invites", () => ({
  useInvites: backend.query("invites:list"),
  useCreateInvite: backend.mutation("invites:create"),
  useRevokeInvite: backend.mutation("invites:revoke"),
}));

const company = { _id: "k1", name: "Korvel", mark: "K", role: "admin" as const };
vi.mock("./CompanyProvider", async (original) => ({
  ...(await original<typeof import("./CompanyProvider")>()),
  useCompany: () => ({ company, companyId: company._id, companies: [company], switchTo: () => {}, loading: false }),
}));

const { CompanyPanel } = await import("./CompanyPanel");

const person = (userId: string, name: string, role: "admin" | "member", isMe = false, dept?: string) => ({
  userId,
  name,
  handle: name.split(" ")[0].toLowerCase(),
  dept,
  avatarColor: 3,
  photo: null,
  role,
  isMe,
});

let screen: Screen;
let statuses: string[];
beforeEach(() => {
  backend.reset();
  statuses = [];
});
afterEach(() => screen?.unmount());

async function show(myRole: "admin" | "member", people = [person("u1", "Ada Lind", "admin", true), person("u2", "Bo van Brask", "member", false, "Design"), person("u3", "Cy", "member")]) {
  answers.set("companies:get", {
    name: "Korvel",
    memberCount: people.length,
    adminCount: people.filter((p) => p.role === "admin").length,
    myRole,
  });
  answers.set("companies:members", people.map((p) => (p.userId === "u1" ? { ...p, role: myRole } : p)));
  screen = await render(<CompanyPanel onStatus={(t) => statuses.push(t)} />);
}

describe("CompanyPanel", () => {
  test("an admin sees the count, the name field, invitations and role selects", async () => {
    const until = Date.UTC(2030, 0, 15);
    answers.set("invites:list", [
      { _id: "i1", code: "ABCD234XYZ", role: "member" },
      { _id: "i2", code: "QQQQ", role: "admin", email: "dee@korvel.com", expiresAt: until },
    ]);
    await show("admin");
    expect(screen.text()).toContain("3 people, 1 admin.");
    expect(asked).toContain("invites:list");
    const items = [...screen.container.querySelectorAll(".co-invites li")].map((li) => li.textContent);
    expect(items[0]).toContain("Anyone with the link");
    expect(items[1]).toContain("dee@korvel.com");
    expect(items[1]).toContain("joins as admin · until " + new Date(until).toLocaleDateString());
    expect((screen.container.querySelector(".co-invite-link") as HTMLInputElement).value).toMatch(/\/join\?invite=ABCD234XYZ$/);
    // Role selects for others only; the caller's own entry carries "you".
    expect(screen.container.querySelectorAll("select.co-role").length).toBe(2);
    expect(screen.container.querySelector(".co-you")?.closest("li")?.querySelector("select")).toBeNull();
  });

  test("Save stays off for a name that differs only by blanks, and sends the field as typed", async () => {
    await show("admin");
    const field = screen.container.querySelector(".settings-card input.field") as HTMLInputElement;
    expect(field.value).toBe("Korvel");
    await screen.type(field, "  Korvel ");
    expect(screen.button("Save").disabled).toBe(true);
    await screen.type(field, "   ");
    expect(screen.button("Save").disabled).toBe(true);
    await screen.type(field, " Korvel Group");
    await screen.click(screen.button("Save"));
    expect(calls).toEqual([["companies:rename", { companyId: "k1", name: " Korvel Group" }]]);
    expect(statuses).toEqual(["Saved"]);
  });

  test("inviting with and without an address", async () => {
    await show("admin");
    expect(screen.buttons("New link").length).toBe(1);
    await screen.click(screen.button("New link"));
    const email = screen.container.querySelector('input[type="email"]') as HTMLInputElement;
    await screen.type(email, "  dee@korvel.com ");
    await screen.click(screen.button("Invite"));
    expect(calls).toEqual([
      ["invites:create", { companyId: "k1" }],
      ["invites:create", { companyId: "k1", email: "dee@korvel.com" }],
    ]);
    expect(statuses).toEqual(["Link made — it's below", "Invitation made — the link is below"]);
    expect(email.value).toBe("");
  });

  test("removal takes two presses, reports the first name, and keeps the confirmation on failure", async () => {
    await show("admin");
    const removes = screen.buttons("Remove");
    await screen.click(removes[0]);
    expect(calls).toEqual([]);
    backend.failWith(new Error("[CONVEX M(companies:removeMember)] Server Error: Uncaught ConvexError: Only admins can remove people."));
    await screen.click(screen.button("Sure?"));
    expect(statuses).toEqual(["Only admins can remove people."]);
    expect(screen.buttons("Sure?").length).toBe(1);
    backend.failWith(null);
    await screen.click(screen.button("Sure?"));
    expect(calls.at(-1)).toEqual(["companies:removeMember", { companyId: "k1", userId: "u2" }]);
    expect(statuses.at(-1)).toBe("Bo removed");
    expect(screen.buttons("Sure?").length).toBe(0);
  });

  test("one pending confirmation at a time: leaving moves it", async () => {
    await show("admin");
    await screen.click(screen.buttons("Remove")[0]);
    await screen.click(screen.button("Leave Korvel"));
    expect(screen.buttons("Sure?").length).toBe(0);
    await screen.click(screen.button("Yes, leave Korvel"));
    expect(calls).toEqual([["companies:removeMember", { companyId: "k1", userId: "u1" }]]);
    expect(statuses).toEqual(["You left Korvel"]);
  });

  test("a member sees plain labels, no invitations, and invites.list is not asked", async () => {
    await show("member", [person("u1", "Ada Lind", "member", true), person("u2", "Bo van Brask", "admin", false, "Design"), person("u3", "Cy", "member")]);
    expect(screen.text()).toContain("This company");
    expect(screen.container.querySelector(".co-plain")?.textContent).toBe("Korvel");
    expect(screen.text()).not.toContain("Invite people");
    expect(asked).not.toContain("invites:list");
    expect([...screen.container.querySelectorAll(".co-role-flat")].map((e) => e.textContent)).toEqual(["Member", "Admin", "Member"]);
    expect(screen.text()).toContain("@bo · Design");
  });

  test("alone in a company: singular counts and the closing warning", async () => {
    await show("admin", [person("u1", "Ada", "admin", true)]);
    expect(screen.text()).toContain("1 person, 1 admin.");
    expect(screen.text()).toContain("You are the only person in Korvel. Leaving closes it — its conversations go with it.");
  });

  test("the leave button waits for the caller's own entry; Copy reports the clipboard", async () => {
    answers.set("companies:get", { name: "Korvel", memberCount: 2, adminCount: 1, myRole: "admin" });
    answers.set("invites:list", [{ _id: "i1", code: "ABCD", role: "member" }]);
    screen = await render(<CompanyPanel onStatus={(t) => statuses.push(t)} />);
    expect(screen.text()).toContain("2 people, 1 admin.");
    expect(screen.button("Leave Korvel").disabled).toBe(true);
    const writeText = vi.fn().mockRejectedValueOnce(new Error("denied")).mockResolvedValueOnce(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await screen.click(screen.button("Copy"));
    await screen.click(screen.button("Copy"));
    expect(statuses).toEqual(["Couldn't reach the clipboard — select the link and copy it.", "Link copied"]);
    expect(writeText).toHaveBeenLastCalledWith(expect.stringMatching(/\/join\?invite=ABCD$/));
  });
});
