// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";

const backend = fakeBackend();
const { answers, calls } = backend;

const pushed: string[] = [];
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: (to: string) => pushed.push(to), replace: () => {} }) }));
vi.mock("@/data/spaces", () => ({
  usePeople: backend.query("spaces:people"),
  useOpenDuet: backend.mutation("spaces:openDuet"),
  useCreateSpace: backend.mutation("spaces:create"),
}));
vi.mock("@/data/profiles", () => ({ useMyProfile: backend.query("profiles:me") }));
vi.mock("@/accounts/CompanyProvider", async (original) => ({
  ...(await original<typeof import("@/accounts/CompanyProvider")>()),
  useCompany: () => ({ companyId: "k1", company: null, companies: [], switchTo: () => {}, loading: false }),
}));

const { NewDuetDialog } = await import("./NewDuetDialog");
const { NewSpaceDialog } = await import("./NewSpaceDialog");

const person = (userId: string, name: string, dept?: string) => ({
  userId,
  name,
  handle: name.split(" ")[0].toLowerCase(),
  avatarColor: 2,
  photo: null,
  ...(dept ? { dept } : {}),
});
const ME = person("u0", "Ada Lind", "Office");
const PEOPLE = [ME, person("u1", "Bo Brask", "Science"), person("u2", "Cy Moss"), person("u3", "Dee Holm", "Science")];

let screen: Screen;
let closed: string[];
beforeEach(() => {
  backend.reset();
  pushed.length = 0;
  closed = [];
  answers.set("spaces:people", PEOPLE);
  answers.set("profiles:me", { userId: "u0" });
});
afterEach(() => screen?.unmount());

const rows = () => [...screen.container.querySelectorAll(".person-row")] as HTMLButtonElement[];
const names = () => rows().map((r) => r.querySelector(".reader-name")!.textContent);
const input = (label: string) => screen.container.querySelector(`input[aria-label="${label}"]`) as HTMLInputElement;
const alertText = () => screen.container.querySelector('[role="alert"]')?.textContent ?? null;
const key = (target: EventTarget, k: string) =>
  act(async () => void target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));
const onClose = (label = "close") => () => {
  closed.push(label);
  pushed.push(`closed:${label}`);
};

describe("NewDuetDialog", () => {
  test("offers everyone but the user, narrowed by name, handle or department", async () => {
    screen = await render(<NewDuetDialog onClose={onClose()} />);
    expect(names()).toEqual(["Bo Brask", "Cy Moss", "Dee Holm"]);
    expect(rows()[0].textContent).toContain("@bo · Science");
    await screen.type(input("Search people"), "  SCIENCE ");
    expect(names()).toEqual(["Bo Brask", "Dee Holm"]);
    await screen.type(input("Search people"), "@nobody");
    expect(screen.text()).toContain("No one matches “@nobody”.");
  });

  test("while the profile loads nobody is left out; alone, the empty search matches no one", async () => {
    answers.delete("profiles:me");
    screen = await render(<NewDuetDialog onClose={onClose()} />);
    expect(names()).toEqual(["Ada Lind", "Bo Brask", "Cy Moss", "Dee Holm"]);
    answers.set("spaces:people", [ME]);
    answers.set("profiles:me", { userId: "u0" });
    await screen.rerender(<NewDuetDialog onClose={onClose()} />);
    expect(names()).toEqual([]);
    expect(screen.text()).toContain("No one matches “”.");
  });

  test("Enter opens the first candidate: the dialog closes, then the duet opens with the duet tab as origin", async () => {
    backend.resolveWith(() => "d1");
    screen = await render(<NewDuetDialog onClose={onClose()} />);
    await screen.type(input("Search people"), "dee");
    await key(input("Search people"), "Enter");
    expect(calls).toEqual([["spaces:openDuet", { companyId: "k1", withUserId: "u3" }]]);
    expect(pushed).toEqual(["closed:close", "/s?id=d1&from=duet"]);
  });

  test("Enter with no one left does nothing", async () => {
    screen = await render(<NewDuetDialog onClose={onClose()} />);
    await screen.type(input("Search people"), "zebra");
    await key(input("Search people"), "Enter");
    expect(calls).toEqual([]);
  });

  test.each([
    [new Error("[CONVEX M(spaces:openDuet)] Server Error Uncaught ConvexError: That person isn't in this company."), "That person isn't in this company."],
    ["not an error", "Couldn't open that duet."],
  ])("a failure (%s) shows its line and the rows work again", async (failure, text) => {
    backend.failWith(failure);
    screen = await render(<NewDuetDialog onClose={onClose()} />);
    await screen.click(rows()[1]);
    expect(alertText()).toBe(text);
    expect(rows().every((r) => !r.disabled)).toBe(true);
    expect(closed).toEqual([]);
  });

  test("Escape closes it through the newest onClose, and goes no further", async () => {
    const outer: string[] = [];
    document.addEventListener("keydown", () => outer.push("reached the document"));
    screen = await render(<NewDuetDialog onClose={onClose("first")} />);
    await screen.rerender(<NewDuetDialog onClose={onClose("second")} />);
    await key(window, "Escape");
    expect(closed).toEqual(["second"]);
    expect(outer).toEqual([]);
  });
});

describe("NewSpaceDialog", () => {
  test("a loop: picked people count, stay picked under a search, and go in the order picked", async () => {
    backend.resolveWith(() => "l1");
    screen = await render(<NewSpaceDialog kind="loop" onClose={onClose()} />);
    const start = () => screen.button(/^Start/);
    expect(start().disabled).toBe(true);
    await screen.type(input("Name"), "   ");
    expect(start().disabled).toBe(true);
    await screen.type(input("Name"), "  Term two ");
    for (const i of [2, 0, 1]) await screen.click(rows()[i]);
    expect(rows().map((r) => r.getAttribute("aria-pressed"))).toEqual(["true", "true", "true"]);
    expect(rows().every((r) => r.classList.contains("picked") && r.querySelector(".pick-box svg") !== null)).toBe(true);
    expect(screen.container.querySelector("h4")!.textContent).toBe("Add people · 3 added");
    expect(start().textContent).toBe("Start loop with 4");
    await screen.type(input("Search people"), "cy");
    await screen.click(rows()[0]); // Cy off again
    await screen.type(input("Search people"), "bo");
    expect(start().textContent).toBe("Start loop with 3");
    await screen.click(start());
    expect(calls).toEqual([
      ["spaces:create", { companyId: "k1", kind: "loop", name: "  Term two ", purpose: "", isPrivate: true, memberIds: ["u3", "u1"] }],
    ]);
    expect(pushed).toEqual(["closed:close", "/s?id=l1&from=loop"]);
  });

  test("a commons counts everyone and sends no members", async () => {
    backend.resolveWith(() => "c1");
    screen = await render(<NewSpaceDialog kind="commons" onClose={onClose()} />);
    expect(screen.text()).toContain("Everyone on the team (4 people) will be in it.");
    expect(input("Name").placeholder).toBe("e.g. Announcements");
    await screen.type(input("Name"), "All");
    await screen.type(input("Purpose"), "News");
    await screen.click(screen.button("Start commons"));
    expect(calls).toEqual([["spaces:create", { companyId: "k1", kind: "commons", name: "All", purpose: "News", isPrivate: false }]]);
  });

  test("the inputs hold 60 and 120 characters", async () => {
    screen = await render(<NewSpaceDialog kind="loop" onClose={onClose()} />);
    expect([input("Name").maxLength, input("Purpose").maxLength]).toEqual([60, 120]);
  });

  test("a failure keeps the form and makes the button active again", async () => {
    backend.failWith("boom");
    screen = await render(<NewSpaceDialog kind="loop" onClose={onClose()} />);
    await screen.type(input("Name"), "Plans");
    await screen.click(screen.button("Start loop"));
    expect(alertText()).toBe("Couldn't start that loop.");
    expect(input("Name").value).toBe("Plans");
    expect(screen.button("Start loop").disabled).toBe(false);
  });
});
