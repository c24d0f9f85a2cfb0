import { describe, expect, test } from "vitest";
import type { Id } from "@/convex/_generated/dataModel";
import { alarmId, alarmSchedule } from "./alarmSchedule";
import { aNote } from "./noteFixture";

const note = aNote;

describe("alarmId", () => {
  test.each([
    ["", 1],
    ["a", 98],
    ["ab", 97 * 31 + 98 + 1],
  ])("of %j is %i", (id, expected) => {
    expect(alarmId(id)).toBe(expected);
  });

  test("stays in range for long ids, wrapping at 32 bits", () => {
    for (const id of ["k57a2b8c9d0e1f2g3h4j5k6m7n8p9q0r", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"]) {
      const n = alarmId(id);
      expect(n).toBe(alarmId(id));
      expect(n).toBeGreaterThanOrEqual(1);
      expect(n).toBeLessThanOrEqual(2_000_000_000);
    }
  });
});

describe("alarmSchedule", () => {
  test.each([
    ["a loop message", {}, "Reminder · Ada in Desk", "Ship it"],
    ["a duet, with a remark", { space: { kind: "duet" as const, name: "Ada", mark: "A" }, remark: "Call" }, "Reminder · Ada", "Ship it\nYour note: Call"],
    ["no author, locked text", { author: null, text: null, sealed: "locked" as const }, "Reminder · A message you saved in Desk", "A message you saved"],
    ["a file", { text: null, file: { name: "plan.pdf", url: null } }, "Reminder · Ada in Desk", "📎 plan.pdf"],
    ["a deleted message", { status: "deleted" as const, text: null }, "Reminder · Ada in Desk", "The message is no longer available"],
  ])("%s", (_what, over, title, body) => {
    expect(alarmSchedule([note(over)])).toEqual([{ id: alarmId("n1"), noteId: "n1", at: 1000, title, body }]);
  });

  test("leaves out due and unreminded notes; waits while a text is still opening", () => {
    expect(alarmSchedule([note({ reminderState: "due" }), note({ remindAt: null })])).toEqual([]);
    expect(alarmSchedule([note({}), note({ _id: "n2" as Id<"notes">, sealed: "pending", text: null })])).toBeNull();
  });
});
