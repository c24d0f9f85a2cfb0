import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  addMonths,
  canGoBack,
  canGoOn,
  dayDisabled,
  monthOf,
  pickerStart,
  quickReminders,
  tomorrowAtNine,
  tooFar,
  tooSoon,
} from "./reminderTimes";

// Wall-clock tables that must hold in every zone: offsets ahead of and behind UTC,
// a half-hour one, and zones whose clocks change on the days used below.
const ZONES = ["UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata"];

const at = (y: number, mo: number, d: number, h = 12, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms).getTime();
// Tables hold thunks: a local time means something only once the zone is set.
const T = (...a: Parameters<typeof at>) => () => at(...a);
const local = (t: number) => {
  const d = new Date(t);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}.${d.getMilliseconds()}`;
};
const choices = (now: number) => quickReminders(now).map((c) => `${c.label} @ ${local(c.at)}`);

const savedTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = savedTz;
});

describe.each(ZONES)("in %s", (zone) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    // 2026-03-16 is a Monday.
    ["before five: four choices", T(2026, 3, 18, 16, 59), ["In 1 hour @ 2026-03-18 18:00:00.0", "This evening @ 2026-03-18 18:00:00.0", "Tomorrow morning @ 2026-03-19 09:00:00.0", "Next week @ 2026-03-23 09:00:00.0"]],
    ["at five: no evening", T(2026, 3, 18, 17, 0), ["In 1 hour @ 2026-03-18 18:00:00.0", "Tomorrow morning @ 2026-03-19 09:00:00.0", "Next week @ 2026-03-23 09:00:00.0"]],
    ["a Monday: next week is seven days on", T(2026, 3, 16, 20, 0), ["In 1 hour @ 2026-03-16 21:00:00.0", "Tomorrow morning @ 2026-03-17 09:00:00.0", "Next week @ 2026-03-23 09:00:00.0"]],
    ["a Sunday: next week is the next day", T(2026, 3, 22, 20, 0), ["In 1 hour @ 2026-03-22 21:00:00.0", "Tomorrow morning @ 2026-03-23 09:00:00.0", "Next week @ 2026-03-23 09:00:00.0"]],
    ["the year's end", T(2026, 12, 31, 22, 0), ["In 1 hour @ 2026-12-31 23:00:00.0", "Tomorrow morning @ 2027-01-01 09:00:00.0", "Next week @ 2027-01-04 09:00:00.0"]],
    ["10:02 rounds up to a five-minute mark", T(2026, 6, 10, 10, 2), ["In 1 hour @ 2026-06-10 11:05:00.0", "This evening @ 2026-06-10 18:00:00.0", "Tomorrow morning @ 2026-06-11 09:00:00.0", "Next week @ 2026-06-15 09:00:00.0"]],
    ["10:00 exactly stays on the hour", T(2026, 6, 10, 10, 0), ["In 1 hour @ 2026-06-10 11:00:00.0", "This evening @ 2026-06-10 18:00:00.0", "Tomorrow morning @ 2026-06-11 09:00:00.0", "Next week @ 2026-06-15 09:00:00.0"]],
    ["a millisecond past ten goes to the next mark", T(2026, 6, 10, 10, 0, 0, 1), ["In 1 hour @ 2026-06-10 11:05:00.0", "This evening @ 2026-06-10 18:00:00.0", "Tomorrow morning @ 2026-06-11 09:00:00.0", "Next week @ 2026-06-15 09:00:00.0"]],
  ])("quick choices: %s", (_, now, want) => {
    expect(choices(now())).toEqual(want);
  });

  it("tomorrow at nine is nine on the next calendar day, across any clock change", () => {
    // Nights on which Berlin, New York and Sydney change their clocks.
    for (const [y, mo, d] of [[2026, 3, 28], [2026, 10, 24], [2026, 3, 7], [2026, 10, 31], [2026, 4, 4], [2026, 10, 3]]) {
      expect(local(tomorrowAtNine(at(y, mo, d, 20)))).toBe(local(at(y, mo, d + 1, 9)));
      expect(new Date(tomorrowAtNine(at(y, mo, d, 20))).getHours()).toBe(9);
    }
  });

  it.each([
    ["no value at 10:40", null, T(2026, 6, 10, 10, 40), T(2026, 6, 10, 11, 0)],
    ["no value at 10:05", null, T(2026, 6, 10, 10, 5), T(2026, 6, 10, 11, 0)],
    ["a past value", T(2026, 6, 9, 8, 0), T(2026, 6, 10, 10, 40), T(2026, 6, 10, 11, 0)],
    ["a future 14:58", T(2026, 6, 10, 14, 58), T(2026, 6, 10, 10, 40), T(2026, 6, 10, 15, 0)],
    ["a future 14:52", T(2026, 6, 10, 14, 52), T(2026, 6, 10, 10, 40), T(2026, 6, 10, 14, 50)],
    ["a future 23:58 carries into the next day", T(2026, 12, 31, 23, 58), T(2026, 12, 31, 10, 0), T(2027, 1, 1, 0, 0)],
    ["no value at 10:59:30", null, T(2026, 6, 10, 10, 59, 30), T(2026, 6, 10, 11, 0)],
  ])("the date and time picker starts: %s", (_, value, now, want) => {
    expect(local(pickerStart(value && value(), now()))).toBe(local(want()));
  });

  it("a start less than a minute ahead is too soon", () => {
    const now = at(2026, 6, 10, 10, 59, 30);
    expect(tooSoon(pickerStart(null, now), now)).toBe(true);
    expect(tooSoon(now + 60_000, now)).toBe(false);
    expect(tooSoon(now + 59_999, now)).toBe(true);
  });

  it("holds days and months within today and 366 days ahead", () => {
    const now = at(2026, 6, 10, 10, 0);
    expect(dayDisabled(at(2026, 6, 9, 0, 0), now)).toBe(true);
    expect(dayDisabled(at(2026, 6, 10, 0, 0), now)).toBe(false);
    // 366 days after 10 June 2026 is 11 June 2027.
    expect(dayDisabled(at(2027, 6, 11, 0, 0), now)).toBe(false);
    expect(dayDisabled(at(2027, 6, 12, 0, 0), now)).toBe(true);
    expect(tooFar(now + 366 * 86_400_000, now)).toBe(false);
    expect(tooFar(now + 366 * 86_400_000 + 1, now)).toBe(true);

    const june = monthOf(now);
    expect(canGoBack(june, now)).toBe(false);
    expect(canGoBack(addMonths(june, 1), now)).toBe(true);
    expect(canGoOn(addMonths(june, 11), now)).toBe(true); // May 2027: June 2027 starts in time
    expect(canGoOn(addMonths(june, 12), now)).toBe(false); // June 2027: July starts too far
    expect(addMonths({ year: 2026, month: 11 }, 1)).toEqual({ year: 2027, month: 0 });
  });
});
