// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import type { ReminderNudgesProps } from "./ReminderNudges";
import { dueRecord } from "./reminderRecords";

const backend = fakeBackend();
const { answers, calls } = backend;
vi.mock("@/data/notes", () => ({
  useDueReminders: () => answers.get("notes:dueReminders"),
  useCompleteReminder: backend.mutation("notes:completeReminder"),
  useSnoozeReminder: backend.mutation("notes:snoozeReminder"),
}));
const switched: string[] = [];
vi.mock("@/accounts/CompanyProvider", () => ({
  useCompany: () => ({ companyId: "k1", switchTo: (id: string) => switched.push(id) }),
}));
// Opened texts by box IV; a missing one is still opening.
const opened = new Map<string, unknown>();
vi.mock("@/sealing/useDecryption", async () => {
  const cache = await import("@/sealing/decryptionCache");
  return { ...cache, useDecryption: () => 0, readTextAt: (_scope: string, box: { iv: string }) => opened.get(box.iv) };
});
// The banner itself has its own tests; here it only shows what it was handed.
let handed: ReminderNudgesProps;
vi.mock("./ReminderNudges", () => ({
  ReminderNudges: (p: ReminderNudgesProps) => {
    handed = p;
    return null;
  },
}));

const { DueBanner } = await import("./DueBanner");
const { LOCKED } = await import("@/sealing/decryptionCache");

const due = dueRecord;

let screen: Screen;
beforeEach(() => {
  backend.reset();
  switched.length = 0;
  opened.clear();
});
afterEach(() => screen?.unmount());

describe("DueBanner", () => {
  test("opens texts and remarks; a reminder is ready only once every sealed part is a text", async () => {
    opened.set("t-open", "hello");
    opened.set("r-open", "why");
    opened.set("t-locked", LOCKED);
    answers.set("notes:dueReminders", [
      due("a", { enc: { v: 1, iv: "t-open", ct: "" }, remarkEnc: { iv: "r-open", ct: "" } }),
      due("b", { enc: { v: 1, iv: "t-open", ct: "" }, remarkEnc: { iv: "r-pending", ct: "" } }),
      due("c", { enc: { v: 1, iv: "t-locked", ct: "" } }),
      due("d", { text: "plain", remark: "old" }),
    ]);
    screen = await render(<DueBanner />);
    expect(handed.reminders!.map((r) => [r._id, r.text, r.remark, r.sealed, r.ready])).toEqual([
      ["a", "hello", "why", true, true],
      ["b", "hello", null, true, false],
      ["c", null, null, true, false],
      ["d", "plain", "old", false, true],
    ]);
  });

  test("undefined while loading", async () => {
    screen = await render(<DueBanner />);
    expect(handed.reminders).toBeUndefined();
  });

  test("opening another company's reminder switches to that company first; the active one stays", async () => {
    answers.set("notes:dueReminders", []);
    screen = await render(<DueBanner />);
    const r = { companyId: "k2" } as Parameters<ReminderNudgesProps["onOpen"]>[0];
    handed.onOpen(r);
    handed.onOpen({ ...r, companyId: "k1" });
    expect(switched).toEqual(["k2"]);
  });

  test("done and snooze go to the backend; their failures are swallowed", async () => {
    answers.set("notes:dueReminders", []);
    screen = await render(<DueBanner />);
    handed.onDone("n1");
    handed.onSnooze("n1", { minutes: 60 });
    handed.onSnooze("n1", { tomorrowAt: 99 });
    backend.failWith(new Error("gone"));
    handed.onDone("n2");
    await Promise.resolve();
    expect(calls).toEqual([
      ["notes:completeReminder", { noteId: "n1" }],
      ["notes:snoozeReminder", { noteId: "n1", minutes: 60 }],
      ["notes:snoozeReminder", { noteId: "n1", tomorrowAt: 99 }],
      ["notes:completeReminder", { noteId: "n2" }],
    ]);
  });
});
