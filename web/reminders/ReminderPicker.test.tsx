// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "@/testing/render";
import { DateTimePicker } from "./DateTimePicker";
import { ReminderPicker } from "./ReminderPicker";
import { TimeWheel } from "./TimeWheel";

const at = (y: number, mo: number, d: number, h = 12, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();

describe("TimeWheel", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a fast scroll through many items changes the value once, 90 ms after the last scroll event", async () => {
    const onChange = vi.fn();
    const s = await render(<TimeWheel label="Hour" values={[0, 1, 2, 3, 4, 5, 6, 7]} value={1} onChange={onChange} />);
    const wheel = s.container.querySelector<HTMLElement>('[role="listbox"]')!;
    expect(wheel.getAttribute("aria-label")).toBe("Hour");
    for (const top of [60, 120, 170, 200, 230]) {
      wheel.scrollTop = top;
      wheel.dispatchEvent(new Event("scroll"));
      await act(async () => void vi.advanceTimersByTime(50));
    }
    expect(onChange).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(40));
    expect(onChange.mock.calls).toEqual([[6]]);
  });

  it("scrolling past the end holds the last value; pressing an item chooses it", async () => {
    const onChange = vi.fn();
    const s = await render(<TimeWheel label="Minute" values={[0, 5, 10]} value={0} onChange={onChange} />);
    const wheel = s.container.querySelector<HTMLElement>('[role="listbox"]')!;
    wheel.scrollTop = 4000;
    wheel.dispatchEvent(new Event("scroll"));
    await act(async () => void vi.advanceTimersByTime(90));
    expect(onChange.mock.calls).toEqual([[10]]);
    await s.click(s.button("05"));
    expect(onChange.mock.calls.at(-1)).toEqual([5]);
    expect(s.button("00").getAttribute("aria-selected")).toBe("true");
  });
});

describe("DateTimePicker", () => {
  it("opened at 10:59:30 starts at 11:00, too soon: Set waits for a later time", async () => {
    const onSet = vi.fn();
    const now = at(2026, 6, 10, 10, 59, 30);
    const s = await render(<DateTimePicker value={null} now={now} onSet={onSet} onCancel={() => undefined} />);
    expect(s.container.querySelector(".dtp-day.on")?.textContent).toBe("10");
    expect(s.button("9").disabled).toBe(true);
    await s.click(s.button("Next"));
    expect(s.text()).toContain("Pick a time from now on");
    expect(s.button("Set").disabled).toBe(true);
    const minutes = s.container.querySelector('[aria-label="Minute"]')!;
    await s.click([...minutes.querySelectorAll("button")].find((b) => b.textContent === "15")!);
    expect(s.text()).toContain("We'll nudge you Today, 11:15");
    await s.click(s.button("Set"));
    expect(onSet).toHaveBeenCalledWith(at(2026, 6, 10, 11, 15));
  });

  it("a chosen day keeps the time; the back button returns to the days", async () => {
    const onSet = vi.fn();
    const now = at(2026, 6, 10, 9, 0);
    const s = await render(<DateTimePicker value={at(2026, 6, 12, 14, 52)} now={now} onSet={onSet} onCancel={() => undefined} />);
    await s.click(s.button("20"));
    await s.click(s.button("Next"));
    await s.click(s.container.querySelector<HTMLButtonElement>(".dtp-back")!);
    expect(s.container.querySelector(".dtp-day.on")?.textContent).toBe("20");
    await s.click(s.button("Next"));
    await s.click(s.button("Set"));
    expect(onSet).toHaveBeenCalledWith(at(2026, 6, 20, 14, 50));
  });
});

describe("ReminderPicker", () => {
  const permission = { value: "default" as NotificationPermission };
  const request = vi.fn(async () => "granted" as NotificationPermission);
  beforeEach(() => {
    permission.value = "default";
    request.mockClear();
    vi.stubGlobal("Notification", {
      get permission() {
        return permission.value;
      },
      requestPermission: request,
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("a quick choice hands its time out and asks for notifications only while undecided", async () => {
    const onChange = vi.fn();
    const s = await render(<ReminderPicker value={null} onChange={onChange} />);
    const chip = s.buttons(/^Tomorrow morning/)[0];
    await s.click(chip);
    const t = onChange.mock.calls[0][0] as number;
    expect(new Date(t).getHours()).toBe(9);
    expect(request).toHaveBeenCalledTimes(1);
    permission.value = "denied";
    await s.click(chip);
    expect(request).toHaveBeenCalledTimes(1);
  });

  it("a set value shows the nudge line; No reminder clears it without asking", async () => {
    const onChange = vi.fn();
    const value = Date.now() + 3 * 86_400_000 + 7 * 60_000;
    const s = await render(<ReminderPicker value={value} onChange={onChange} />);
    expect(s.text()).toContain("Your time");
    expect(s.text()).toContain("We'll nudge you");
    await s.click(s.button("No reminder"));
    expect(onChange).toHaveBeenCalledWith(null);
    expect(request).not.toHaveBeenCalled();
  });
});
