import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hhmm, readTime, reminderLabel, resetTimeFormats, whenShort } from "./time";

// Every case is built from local wall-clock times, so the same table must hold in
// every zone; the zones include ones ahead of and behind UTC, a half-hour offset
// and daylight-saving changes.
const ZONES: Array<[zone: string, clockAtUtcNoonJan1: string]> = [
  ["UTC", "12:00"],
  ["America/New_York", "07:00"],
  ["Pacific/Auckland", "01:00"],
  ["Asia/Kolkata", "17:30"],
];

const at = (y: number, mo: number, d: number, h = 12, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();

const savedTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = savedTz;
  resetTimeFormats();
});

describe.each(ZONES)("in %s", (zone, clockAtUtcNoon) => {
  beforeAll(() => {
    process.env.TZ = zone;
    resetTimeFormats();
  });

  it("really runs in that zone", () => {
    expect(hhmm(Date.UTC(2024, 0, 1, 12), "en-GB")).toBe(clockAtUtcNoon);
  });

  it.each([
    ["en-GB", 9, 5, "09:05"],
    ["en-US", 0, 7, "00:07"],
    ["en-US", 23, 59, "23:59"],
    ["de-DE", 13, 30, "13:30"],
    ["ja-JP", 8, 0, "08:00"],
  ])("hhmm in %s of %i:%i is %s (24-hour, two digits)", (locale, h, mi, want) => {
    expect(hhmm(at(2024, 6, 15, h, mi), locale)).toBe(want);
  });

  it.each<[string, () => [number, number], string]>([
    ["same day", () => [at(2024, 3, 5, 8, 0), at(2024, 3, 5, 23, 0)], "08:00"],
    ["23 hours ago, on yesterday's date", () => [at(2024, 3, 4, 22, 0), at(2024, 3, 5, 21, 0)], "Yesterday"],
    ["across midnight", () => [at(2024, 12, 31, 23, 50), at(2025, 1, 1, 0, 10)], "Yesterday"],
    ["5 days 23 hours ago: weekday", () => [at(2024, 12, 26, 1, 0), at(2025, 1, 1, 0, 0)], "Thu"],
    ["across the new year within six days", () => [at(2024, 12, 28, 12, 0), at(2025, 1, 2, 9, 0)], "Sat"],
    ["exactly six days ago: day and month", () => [at(2024, 12, 26, 9, 0), at(2025, 1, 1, 9, 0)], "26 Dec"],
    ["a future day: weekday", () => [at(2025, 1, 3, 9, 0), at(2025, 1, 1, 9, 0)], "Fri"],
    ["last year", () => [at(2023, 7, 4, 9, 0), at(2025, 1, 1, 9, 0)], "4 Jul"],
  ])("whenShort: %s", (_, make, want) => {
    const [t, now] = make();
    expect(whenShort(t, now, "en-GB")).toBe(want);
  });

  it("whenShort follows the locale's day and month forms", () => {
    const t = at(2024, 1, 3);
    const now = at(2024, 3, 1);
    expect(whenShort(t, now, "en-US")).toBe("Jan 3");
    expect(whenShort(t, now, "de-DE")).toBe("3. Jan.");
    expect(whenShort(at(2024, 2, 28), at(2024, 3, 1), "de-DE")).toBe("Mi");
  });

  it.each<[string, () => [number, number], string]>([
    ["59 seconds ago", () => [at(2024, 5, 5, 10, 0, 1), at(2024, 5, 5, 10, 1, 0)], "Just now"],
    ["a future time", () => [at(2024, 5, 5, 10, 5), at(2024, 5, 5, 10, 1)], "Just now"],
    ["two hours ago today: the clock time alone", () => [at(2024, 5, 5, 8, 1), at(2024, 5, 5, 10, 1)], "08:01"],
    ["yesterday", () => [at(2024, 5, 4, 21, 15), at(2024, 5, 5, 10, 1)], "Yesterday, 21:15"],
    ["three days ago", () => [at(2024, 5, 2, 7, 45), at(2024, 5, 5, 10, 1)], "Thu, 07:45"],
    ["last month", () => [at(2024, 4, 2, 7, 45), at(2024, 5, 5, 10, 1)], "2 Apr, 07:45"],
  ])("readTime: %s", (_, make, want) => {
    const [t, now] = make();
    expect(readTime(t, now, "en-GB")).toBe(want);
  });

  it.each<[string, () => [number, number], string]>([
    ["later today", () => [at(2024, 12, 31, 18, 0), at(2024, 12, 31, 9, 0)], "Today, 18:00"],
    ["tomorrow at nine, across the year", () => [at(2025, 1, 1, 9, 0), at(2024, 12, 31, 22, 0)], "Tomorrow, 09:00"],
    ["yesterday", () => [at(2024, 12, 30, 9, 0), at(2024, 12, 31, 8, 0)], "Yesterday, 09:00"],
    ["5 days ahead", () => [at(2025, 1, 5, 9, 30), at(2024, 12, 31, 9, 0)], "Sun, 09:30"],
    ["7 days ahead", () => [at(2025, 1, 7, 9, 30), at(2024, 12, 31, 9, 0)], "7 Jan, 09:30"],
    ["4 days ago", () => [at(2024, 12, 27, 9, 30), at(2024, 12, 31, 9, 0)], "Fri, 09:30"],
  ])("reminderLabel: %s", (_, make, want) => {
    const [t, now] = make();
    expect(reminderLabel(t, now, "en-GB")).toBe(want);
  });

  it("calls the calendar day before 'Yesterday' even after a 23-hour day", () => {
    // New York and Auckland change their clocks on these dates; elsewhere this is an ordinary day.
    const zoneDay = zone === "Pacific/Auckland" ? [2024, 9, 29] : [2024, 3, 10];
    const [y, m, d] = zoneDay;
    const now = at(y, m, d + 1, 0, 30);
    expect(whenShort(at(y, m, d, 12, 0), now, "en-GB")).toBe("Yesterday");
    expect(reminderLabel(at(y, m, d, 12, 0), now, "en-GB")).toBe("Yesterday, 12:00");
    expect(reminderLabel(at(y, m, d + 2, 0, 15), at(y, m, d, 23, 30), "en-GB")).not.toMatch(/^Tomorrow/);
    expect(reminderLabel(at(y, m, d + 1, 23, 45), at(y, m, d, 0, 15), "en-GB")).toBe("Tomorrow, 23:45");
  });

  it("uses the device locale when none is given", () => {
    expect(hhmm(at(2024, 6, 15, 7, 3))).toMatch(/07.03/);
    expect(readTime(at(2024, 6, 14, 7, 3), at(2024, 6, 15, 7, 3))).toMatch(/^Yesterday, 07.03$/);
  });
});
