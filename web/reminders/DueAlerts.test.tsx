// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, type Screen } from "@/testing/render";
import { nudgeRecord } from "./reminderRecords";
import type { NudgeReminder } from "./dueNudge";

const pushed: string[] = [];
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: (to: string) => pushed.push(to) }) }));
// The opened due list, as the test hands it in.
const list: { current: NudgeReminder[] | undefined } = { current: undefined };
const open = vi.fn();
vi.mock("./useDueList", () => ({ useReadableDue: () => list.current, useOpenInCompany: () => open }));
const bells: string[] = [];
vi.mock("@/frame/sound", () => ({ playNotify: async (id: string) => void bells.push(id) }));
const { DueAlerts } = await import("./DueAlerts");

// Notifications shown, by the page's Notification interface.
const shown: { title: string; body?: string; tag?: string; onclick: (() => void) | null }[] = [];
const permission = { value: "granted" };
class FakeNotification {
  static get permission() {
    return permission.value;
  }
  onclick: (() => void) | null = null;
  constructor(title: string, options: { body?: string; tag?: string }) {
    shown.push(Object.assign(this, { title, ...options }));
  }
}

const due = nudgeRecord;

let screen: Screen;
const show = async (reminders: NudgeReminder[] | undefined, notifySound?: string) => {
  list.current = reminders;
  const ui = <DueAlerts signedIn notifySound={notifySound} />;
  if (screen) await screen.rerender(ui);
  else screen = await render(ui);
};

beforeEach(() => {
  pushed.length = 0;
  shown.length = 0;
  bells.length = 0;
  permission.value = "granted";
  open.mockClear();
  vi.stubGlobal("Notification", FakeNotification);
});
afterEach(() => {
  screen?.unmount();
  screen = undefined as unknown as Screen;
  vi.unstubAllGlobals();
});

describe("DueAlerts", () => {
  it("one notification per ready reminder, tagged by note, not repeated, none before it opens", async () => {
    await show([due("a", { remark: "why" }), due("b", { ready: false, text: null })]);
    expect(shown.map((n) => [n.title, n.body, n.tag])).toEqual([["⏰ Reminder from your notes", "why", "korvel-reminder-a"]]);
    await show([due("a", { remark: "why" }), due("b", { text: "", sealed: false })]);
    expect(shown.map((n) => [n.body, n.tag])).toEqual([
      ["why", "korvel-reminder-a"],
      ["A message you noted", "korvel-reminder-b"],
    ]);
    const focus = vi.spyOn(window, "focus").mockImplementation(() => undefined);
    shown[1].onclick!();
    expect(focus).toHaveBeenCalled();
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ _id: "b" }));
    expect(pushed).toEqual(["/s?id=s1&m=m-b&from=reminders"]);
  });

  it("without the granted permission no notification is shown; the bell still rings", async () => {
    permission.value = "default";
    await show([]);
    await show([due("a")]);
    expect(shown).toEqual([]);
    expect(bells).toEqual(["kivo1"]);
  });

  it("the bell rings with the profile's sound for a reminder newly due, not for the list found at load", async () => {
    await show(undefined, "kivo3");
    await show([due("a")], "kivo3");
    expect(bells).toEqual([]);
    await show([due("a"), due("b")], "kivo3");
    await show([due("a"), due("b")], "kivo4");
    expect(bells).toEqual(["kivo3"]);
  });
});
