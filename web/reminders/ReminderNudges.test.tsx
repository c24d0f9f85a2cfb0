// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, type Screen } from "@/testing/render";
import { nudgeRecord } from "./reminderRecords";
import type { NudgeReminder } from "./dueNudge";

const where = { query: "" };
const pushed: string[] = [];
vi.mock("next/navigation", () => ({
  useSearchParams: () => new URLSearchParams(where.query),
  useRouter: () => ({ push: (to: string) => pushed.push(to) }),
}));
const { ReminderNudges } = await import("./ReminderNudges");

const due = nudgeRecord;

let screen: Screen;
const done = vi.fn();
const snooze = vi.fn();
const open = vi.fn();
const ui = (reminders: NudgeReminder[] | undefined) => (
  <ReminderNudges reminders={reminders} onDone={done} onSnooze={snooze} onOpen={open} />
);
const card = () => screen.container.querySelector(".nudge");

beforeEach(() => {
  where.query = "";
  pushed.length = 0;
  done.mockClear();
  snooze.mockClear();
  open.mockClear();
});
afterEach(() => {
  screen?.unmount();
});

describe("ReminderNudges", () => {
  it("shows nothing while loading or with nothing due", async () => {
    screen = await render(ui(undefined));
    expect(screen.container.innerHTML).toBe("");
    await screen.rerender(ui([]));
    expect(screen.container.innerHTML).toBe("");
  });

  it("two due: the first with +1; Done on it shows the second, closed", async () => {
    screen = await render(ui([due("a"), due("b")]));
    expect(screen.container.querySelector(".nudge-line")!.textContent).toBe("text of a");
    const count = screen.container.querySelector(".nudge-count")!;
    expect([count.textContent, count.getAttribute("href"), count.getAttribute("aria-label")]).toEqual([
      "+1",
      "/reminders",
      "1 more due — see all reminders",
    ]);
    await screen.click(screen.container.querySelector(".nudge-check")!);
    expect(done).toHaveBeenCalledWith("a");
    await screen.rerender(ui([due("b")]));
    expect(screen.container.querySelector(".nudge-line")!.textContent).toBe("text of b");
    expect(card()!.className).toBe("nudge");
    expect(screen.container.querySelector(".nudge-count")).toBeNull();
  });

  it("opens by focus until the user closes it; the open card offers the message, remark and snoozes", async () => {
    where.query = "focus=a";
    screen = await render(ui([due("a", { remark: "call them back" })]));
    expect(card()!.className).toBe("nudge open");
    expect(screen.container.querySelector(".nudge-from > span:last-child")!.textContent).toBe("Bo Berg in Launch");
    expect(screen.container.querySelector(".nudge-remark")!.textContent).toBe("Your notecall them back");
    expect(screen.container.querySelector(".nudge-open")!.getAttribute("href")).toBe("/s?id=s1&m=m-a&from=reminders");

    await screen.click(screen.button("In 1 hour"));
    expect(snooze).toHaveBeenCalledWith("a", { minutes: 60 });
    await screen.click(screen.button("Tomorrow, 9:00"));
    const at = (snooze.mock.calls[1][1] as { tomorrowAt: number }).tomorrowAt;
    const tomorrow = new Date();
    tomorrow.setDate(tomorrow.getDate() + 1);
    expect(new Date(at).toDateString()).toBe(tomorrow.toDateString());
    expect([new Date(at).getHours(), new Date(at).getMinutes(), new Date(at).getSeconds()]).toEqual([9, 0, 0]);

    await screen.click(screen.container.querySelector(".nudge-expand")!);
    expect(card()!.className).toBe("nudge");
    await screen.rerender(ui([due("a", { remark: "call them back" })]));
    expect(card()!.className).toBe("nudge");
  });

  it("Open message first hands the reminder over (its company becomes active), then completes it", async () => {
    where.query = "focus=a";
    screen = await render(ui([due("a", { companyId: "k2" })]));
    await screen.click(screen.container.querySelector(".nudge-open")!);
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ _id: "a", companyId: "k2" }));
    expect(done).toHaveBeenCalledWith("a");
  });

  it("a deleted message: no Open message, Done alone", async () => {
    where.query = "focus=a";
    screen = await render(ui([due("a", { status: "deleted", text: null })]));
    expect(screen.container.querySelector(".nudge-quote")!.textContent).toBe("The message is no longer available");
    expect(screen.container.querySelector(".nudge-open")).toBeNull();
    expect([...screen.container.querySelector(".nudge-actions")!.children].map((c) => c.textContent)).toEqual(["Done"]);
  });
});
