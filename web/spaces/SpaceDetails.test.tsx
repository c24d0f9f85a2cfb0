// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import { sinceDate } from "./details";

const backend = fakeBackend();
const { answers } = backend;
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: () => {}, replace: () => {}, back: () => {} }) }));
vi.mock("@/data/spaces", () => ({ useSpaceInfo: backend.query("spaces:info") }));
vi.mock("@/data/notes", () => ({ useNotesInSpace: backend.query("notes:inSpace") }));

const { SpaceDetails } = await import("./SpaceDetails");

const NOW = Date.now();
const member = (i: number, over: Record<string, unknown> = {}) => ({
  userId: `u${i}`,
  name: `Person ${String(i).padStart(2, "0")}`,
  avatarColor: i,
  photo: null,
  lastSeenAt: null,
  isMe: false,
  role: "member",
  ...over,
});
const info = (over: Record<string, unknown> = {}) => ({
  kind: "loop",
  name: "Planning",
  mark: "P",
  purpose: "Rooms",
  createdAt: NOW - 86_400_000,
  createdBy: { name: "Person 01", avatarColor: 1, photo: null, isMe: false },
  presenceWindowMs: 60_000,
  members: [member(0, { isMe: true }), member(1, { role: "owner", dept: "Science" })],
  ...over,
});

let screen: Screen;
beforeEach(() => {
  backend.reset();
  answers.set("notes:inSpace", []);
});
afterEach(() => screen?.unmount());

const figures = () => [...screen.container.querySelectorAll(".info-stats > div")].map((d) => `${d.querySelector("b")!.textContent}/${d.querySelector("small")!.textContent}`);
const people = () => [...screen.container.querySelectorAll(".info-people li b")].map((b) => b.textContent);

describe("SpaceDetails", () => {
  test("a duet with its other member here now; the back link keeps a known origin", async () => {
    answers.set("spaces:info", info({ kind: "duet", name: "Bo Brask", members: [member(0, { isMe: true }), member(1, { name: "Bo Brask", dept: "Science", lastSeenAt: NOW - 5000 })] }));
    screen = await render(<SpaceDetails spaceId="s1" from="notes" />);
    expect(screen.container.querySelector(".convo-hd")!.textContent).toBe("Duet details");
    expect(figures()).toEqual(["Here now/In Kivo", "0/notes saved", `${sinceDate(NOW - 86_400_000)}/since`]);
    expect(screen.container.querySelector(".info-cta")!.textContent).toBe("Message Bo");
    expect(screen.container.querySelector(".info-purpose")!.textContent).toBe("Science");
    expect(screen.text()).toContain("Only you and Bo can read this conversation. Not even the people who run Kivo can read it.");
    expect(screen.container.querySelector(".info-role")).toBeNull();
    expect(screen.container.querySelector('a[aria-label="Back to the conversation"]')!.getAttribute("href")).toBe("/s?id=s1&from=notes");
  });

  test("a duet never seen reads Away; an unknown origin is dropped", async () => {
    answers.set("spaces:info", info({ kind: "duet", members: [member(0, { isMe: true }), member(1)] }));
    screen = await render(<SpaceDetails spaceId="s1" from="elsewhere" />);
    expect(figures()[0]).toBe("Away/Last seen");
    expect(screen.container.querySelector('a[aria-label="Back to the conversation"]')!.getAttribute("href")).toBe("/s?id=s1");
  });

  test("thirteen people: a search field, twelve shown and Show everyone (13); a search shows every match", async () => {
    const members = Array.from({ length: 13 }, (_, i) => member(i, i === 3 ? { lastSeenAt: NOW - 1000 } : {}));
    answers.set("spaces:info", info({ members }));
    screen = await render(<SpaceDetails spaceId="s1" from={null} />);
    expect(figures().slice(0, 2)).toEqual(["13/people", "1/here now"]);
    expect(people()).toHaveLength(12);
    const search = screen.container.querySelector("input[aria-label='Search people']") as HTMLInputElement;
    await screen.type(search, "person 1");
    expect(people()).toEqual(["Person 10", "Person 11", "Person 12"]);
    expect(screen.buttons(/Show everyone/)).toEqual([]);
    await screen.type(search, "nobody");
    expect(screen.text()).toContain("No one matches “nobody”.");
    await screen.type(search, "");
    await screen.click(screen.button("Show everyone (13)"));
    expect(people()).toHaveLength(13);
  });

  test("saved notes with reminders, the maker and the owner's Admin mark", async () => {
    answers.set("spaces:info", info());
    answers.set("notes:inSpace", [{ remindAt: null }, { remindAt: NOW }, { remindAt: null }]);
    screen = await render(<SpaceDetails spaceId="s1" from={null} />);
    expect(screen.text()).toContain("3 notes · 1 with a reminder. Only you can see them.");
    expect([...screen.container.querySelectorAll(".btn")].map((a) => a.getAttribute("href"))).toEqual(["/notes", "/reminders"]);
    expect(people()).toEqual(["Person 00 · You", "Person 01"]);
    expect(screen.container.querySelector(".info-role")!.textContent).toBe("Admin");
    expect(screen.container.querySelector(".info-facts")!.textContent).toContain("Started byP0Person 01");
  });

  test.each([
    [null, "This conversation isn't available."],
    [undefined, ""],
  ])("while loading or when answered %s: the Details header only", async (answer, line) => {
    if (answer !== undefined) answers.set("spaces:info", answer);
    screen = await render(<SpaceDetails spaceId="s1" from={null} />);
    expect(screen.container.querySelector(".convo-hd")!.textContent).toBe("Details");
    expect(screen.container.querySelector(".info-hero")).toBeNull();
    if (line) expect(screen.text()).toContain(line);
    else expect(screen.container.querySelector(".animate-pulse")).not.toBeNull();
  });
});
