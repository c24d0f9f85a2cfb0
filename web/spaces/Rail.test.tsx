// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act } from "react";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import type { SpaceRow } from "@/data/spaces";
import { PiecesProvider } from "@/frame/pieces";

const backend = fakeBackend();
const { answers } = backend;

// The address and the screen width, set per test.
const where = { path: "/", query: "", wide: true };
const replaced: string[] = [];
vi.mock("next/navigation", () => ({
  usePathname: () => where.path,
  useSearchParams: () => new URLSearchParams(where.query),
  useRouter: () => ({ push: () => {}, replace: (to: string) => replaced.push(to) }),
}));
vi.mock("@/frame/useNow", async (original) => ({
  ...(await original<typeof import("@/frame/useNow")>()),
  useWide: () => where.wide,
}));
vi.mock("@/data/spaces", () => ({
  useMySpaces: backend.query("spaces:mine"),
  useCreatable: backend.query("spaces:creatable"),
  usePeople: backend.query("spaces:people"),
  useOpenDuet: backend.mutation("spaces:openDuet"),
  useCreateSpace: backend.mutation("spaces:create"),
}));
vi.mock("@/data/notes", () => ({
  useNotesCount: backend.query("notes:count"),
  useDueReminders: () => answers.get("notes:dueReminders"),
  useCompleteReminder: backend.mutation("notes:completeReminder"),
  useSnoozeReminder: backend.mutation("notes:snoozeReminder"),
}));
vi.mock("@/data/profiles", () => ({ useMyProfile: backend.query("profiles:me") }));
vi.mock("@/accounts/CompanyProvider", async (original) => ({
  ...(await original<typeof import("@/accounts/CompanyProvider")>()),
  useCompany: () => ({ companyId: "k1", company: null, companies: [], switchTo: () => {}, loading: false }),
}));

// The sheets the rail opens stand for themselves here; their own tests drive them.

// Opened previews by scope (the row id); a missing one is still opening.
const opened = new Map<string, unknown>();
vi.mock("@/sealing/useDecryption", async () => {
  const cache = await import("@/sealing/decryptionCache");
  return { ...cache, useDecryption: () => 0, readTextAt: (scope: string) => opened.get(scope) };
});

const { Rail } = await import("./Rail");

// The settings sheet belongs to the settings feature; the page fills it in, here a stand-in.
const PIECES = { SettingsSheet: ({ open }: { open: boolean }) => (open ? <div className="settings-stand-in" /> : null) };
const rail = () => (
  <PiecesProvider pieces={PIECES}>
    <Rail />
  </PiecesProvider>
);
const { LOCKED } = await import("@/sealing/decryptionCache");

let n = 0;
const row = (kind: SpaceRow["kind"], over: Partial<Omit<SpaceRow, "_id">> = {}): SpaceRow =>
  ({ _id: `s${++n}`, kind, name: `${kind} ${n}`, mark: "X", unread: 0, mentionsMe: false, hereNow: 0, typing: [], preview: null, ...over }) as SpaceRow;

let screen: Screen;
beforeEach(() => {
  backend.reset();
  replaced.length = 0;
  Object.assign(where, { path: "/", query: "", wide: true });
  answers.set("profiles:me", { userId: "u0", name: "Ada Lind", avatarColor: 1, photo: null, onboardedAt: 1 });
  answers.set("spaces:creatable", { loop: true, commons: true });
  answers.set("notes:count", 0);
  answers.set("notes:dueReminders", []);
});
afterEach(() => screen?.unmount());

const items = () => [...screen.container.querySelectorAll(".rail-item")];
const rowNames = () => items().map((i) => i.querySelector("span.truncate")!.textContent);
const badges = () => items().map((i) => [...i.querySelectorAll(".badge, .live-dot")].map((b) => b.textContent || "dot").join(" "));

describe("Rail", () => {
  test("badges: unread up to 49+, the mention mark, the live dot only on quiet loops and commons", async () => {
    answers.set("spaces:mine", [
      row("loop", { unread: 50 }),
      row("loop", { unread: 49, hereNow: 2 }),
      row("loop", { hereNow: 2 }),
      row("commons", { hereNow: 1, mentionsMe: true }),
      row("duet", { hereNow: 1, other: { name: "Bo", avatarColor: 2, photo: null, here: true } }),
    ]);
    screen = await render(rail());
    expect(badges()).toEqual(["@", "49+", "49", "dot", ""]);
    // The duet shows its other person with a presence dot instead.
    expect(items()[4].querySelector(".presence-dot")).not.toBeNull();
  });

  test("sealed previews open through the cache; search reads the line as shown", async () => {
    const enc = { v: 1, iv: "aXY=", ct: "Y3Q=" };
    const [a, b, c] = [row("loop", { preview: { who: "Bo", enc } }), row("loop", { preview: { who: "Cy", enc } }), row("loop", { preview: { who: "Dee", enc } })];
    opened.set(a._id, "see you at noon");
    opened.set(b._id, LOCKED);
    answers.set("spaces:mine", [a, b, c, row("loop", { typing: [{ name: "Eve", until: Date.now() + 60_000 }] })]);
    screen = await render(rail());
    const lines = () => items().map((i) => i.querySelectorAll("span.truncate")[1]?.textContent ?? i.lastElementChild!.textContent);
    expect(lines()).toEqual(["Bo: see you at noon", "Cy: 🔒 Encrypted message", "Dee: …", "Eve is typing…"]);
    await screen.type(screen.container.querySelector("input[aria-label='Search conversations']") as HTMLInputElement, "NOON");
    expect(items()).toHaveLength(1);
  });

  test("a typing line gives way to the preview when its signal runs out, on the row's own clock", async () => {
    vi.useFakeTimers({ now: 100_000, toFake: ["Date", "setInterval", "clearInterval"] });
    try {
      answers.set("spaces:mine", [
        row("loop", { preview: { who: "Bo", text: "lunch?" }, typing: [{ name: "Eve", until: 101_500 }] }),
        row("loop", { preview: { who: "Cy", text: "done" }, typing: [{ name: "Fay", until: 103_500 }, { name: "Gil", until: 103_500 }] }),
      ]);
      screen = await render(rail());
      const lines = () => items().map((i) => i.lastElementChild!.textContent);
      expect(lines()).toEqual(["Eve is typing…", "2 people typing…"]);
      await act(async () => void vi.advanceTimersByTime(2_000));
      expect(lines()).toEqual(["Bo: lunch?", "2 people typing…"]);
      await act(async () => void vi.advanceTimersByTime(2_000));
      expect(lines()).toEqual(["Bo: lunch?", "Cy: done"]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("a wide section shows six, later unread rows and the open one; Show all, then Show fewer", async () => {
    const loops = Array.from({ length: 9 }, (_, i) => row("loop", { name: `Loop ${i}`, unread: i === 7 ? 3 : 0 }));
    answers.set("spaces:mine", loops);
    Object.assign(where, { path: "/s", query: `id=${loops[8]._id}` });
    screen = await render(rail());
    expect(rowNames()).toEqual(["Loop 0", "Loop 1", "Loop 2", "Loop 3", "Loop 4", "Loop 5", "Loop 7", "Loop 8"]);
    expect(items()[7].classList.contains("on")).toBe(true);
    await screen.click(screen.button("Show all 9"));
    expect(rowNames()).toHaveLength(9);
    await screen.click(screen.button("Show fewer"));
    expect(rowNames()).toHaveLength(8);
    await screen.type(screen.container.querySelector("input[aria-label='Search conversations']") as HTMLInputElement, "loop");
    expect(rowNames()).toHaveLength(9);
    expect(screen.buttons(/^Show/)).toEqual([]);
  });

  test("without loops or commons to create: duets only in the menu, empty sections gone, no button on their tab", async () => {
    answers.set("spaces:creatable", { loop: false, commons: false });
    answers.set("spaces:mine", [row("duet")]);
    screen = await render(rail());
    expect([...screen.container.querySelectorAll("section .tag")].map((t) => t.textContent)).toEqual(["Duets"]);
    await screen.click(screen.container.querySelector(".rail-new")!);
    expect([...screen.container.querySelectorAll('[role="menuitem"] b')].map((b) => b.textContent)).toEqual(["New duet"]);
    screen.unmount();
    Object.assign(where, { wide: false, query: "tab=loop" });
    screen = await render(rail());
    expect(screen.container.querySelector(".fab")).toBeNull();
    expect(screen.text()).toContain("No loops yet.");
  });

  test("on the narrow home page a chosen filter holds only under its tab", async () => {
    Object.assign(where, { wide: false, query: "tab=loop" });
    answers.set("spaces:mine", [row("loop", { name: "Quiet loop" }), row("duet", { name: "Quiet duet" }), row("duet", { name: "Busy duet", unread: 1 })]);
    screen = await render(rail());
    const chip = (label: string) => [...screen.container.querySelectorAll('[role="radio"]')].find((c) => c.textContent!.startsWith(label))!;
    await screen.click(chip("Unread"));
    expect(screen.text()).toContain("No unread loops — you're all caught up.");
    where.query = "tab=duet";
    await screen.rerender(rail());
    expect(chip("All").getAttribute("aria-checked")).toBe("true");
    expect(rowNames()).toEqual(["Quiet duet", "Busy duet"]);
    // Links carry the tab as their origin.
    expect(items()[0].getAttribute("href")).toMatch(/&from=duet$/);
  });

  test("one list without a tab: kind tags, the chip counts and the empty lines", async () => {
    Object.assign(where, { wide: false });
    answers.set("spaces:mine", [row("commons", { name: "All", mentionsMe: true }), row("loop", { name: "Plans", unread: 2 }), row("duet", { name: "Bo" })]);
    screen = await render(rail());
    expect(items().map((i) => i.querySelector(".rail-kind")?.textContent ?? "")).toEqual(["Commons", "Loop", ""]);
    expect([...screen.container.querySelectorAll('[role="radio"]')].map((c) => c.textContent)).toEqual([
      "All", "Unread2", "@ Mentions1", "Duets", "Loops", "Commons",
    ]);
    const chip = (label: string) => [...screen.container.querySelectorAll('[role="radio"]')].find((c) => c.textContent!.startsWith(label))!;
    await screen.click(chip("Loops"));
    expect(items().map((i) => i.querySelector(".rail-kind"))).toEqual([null]);
    answers.set("spaces:mine", [row("duet", { name: "Bo" })]);
    await screen.rerender(rail());
    expect(screen.text()).toContain("No loops yet.");
  });

  test("the reminders link counts the active company's due reminders; a profile not onboarded goes to /welcome", async () => {
    answers.set("spaces:mine", []);
    answers.set("notes:dueReminders", [{ companyId: "k1" }, { companyId: "k2" }, { companyId: "k1" }]);
    answers.set("notes:count", 120);
    screen = await render(rail());
    const reminders = screen.container.querySelector('a[href="/reminders"]')!;
    expect(reminders.getAttribute("title")).toBe("2 reminders due now");
    expect(reminders.querySelector(".badge")!.textContent).toBe("2");
    expect(screen.container.querySelector('a[href="/notes"] .badge')!.textContent).toBe("99+");
    expect(replaced).toEqual([]);
    expect(screen.container.querySelector(".settings-stand-in")).toBeNull();
    await screen.click(screen.container.querySelector('.rail-foot button[aria-label="Settings"]')!);
    expect(screen.container.querySelector(".settings-stand-in")).not.toBeNull();
    answers.set("profiles:me", { userId: "u0", name: "Ada", avatarColor: 1, photo: null });
    await screen.rerender(rail());
    expect(replaced).toEqual(["/welcome"]);
  });
});
