import { MAX_REMINDER_AHEAD_MS, MIN_REMINDER_LEAD_MS } from "@/convex/shared/reminders";
import { dayAt } from "@/frame/time";

// Reminder times people pick: the quick choices and the date-and-time picker's
// limits. Days are calendar days in local time, so a clock change never moves
// "tomorrow at nine" to eight or ten.

const HOUR_MS = 3_600_000;
const FIVE_MINUTES_MS = 300_000;

export type QuickReminder = { label: string; at: number };

/** Local midnight of t's calendar day. */
export function midnightOf(t: number): number {
  return dayAt(t, 0, 0);
}

/** "Tomorrow at nine": 09:00 local on the calendar day after now's. */
export function tomorrowAtNine(now: number): number {
  return dayAt(now, 1, 9);
}

/** The quick choices for the moment now, in the order they are offered. */
export function quickReminders(now: number): QuickReminder[] {
  const inHour = Math.ceil((now + HOUR_MS) / FIVE_MINUTES_MS) * FIVE_MINUTES_MS;
  const weekday = new Date(now).getDay();
  const toMonday = (8 - weekday) % 7 || 7;
  return [
    { label: "In 1 hour", at: inHour },
    ...(new Date(now).getHours() < 17 ? [{ label: "This evening", at: dayAt(now, 0, 18) }] : []),
    { label: "Tomorrow morning", at: tomorrowAtNine(now) },
    { label: "Next week", at: dayAt(now, toMonday, 9) },
  ];
}

/** The latest time a reminder may be set from now. */
export function farLimit(now: number): number {
  return now + MAX_REMINDER_AHEAD_MS;
}

export function tooSoon(t: number, now: number): boolean {
  return t < now + MIN_REMINDER_LEAD_MS;
}

export function tooFar(t: number, now: number): boolean {
  return t > farLimit(now);
}

/**
 * Where the date-and-time picker starts: the value when it lies ahead, else the
 * start of the hour an hour from now; either on a five-minute mark.
 */
export function pickerStart(value: number | null, now: number): number {
  const base = value !== null && value > now ? new Date(value) : new Date(now + HOUR_MS);
  if (!(value !== null && value > now)) base.setMinutes(0, 0, 0);
  base.setMinutes(Math.round(base.getMinutes() / 5) * 5, 0, 0);
  return base.getTime();
}

/** Whether a calendar day (given by its local midnight) may be picked. */
export function dayDisabled(dayMidnight: number, now: number): boolean {
  return dayMidnight < midnightOf(now) || dayMidnight > farLimit(now);
}

export type Month = { year: number; month: number };

export function monthOf(t: number): Month {
  const d = new Date(t);
  return { year: d.getFullYear(), month: d.getMonth() };
}

export function addMonths({ year, month }: Month, n: number): Month {
  const d = new Date(year, month + n, 1);
  return { year: d.getFullYear(), month: d.getMonth() };
}

/** "Previous month" leads only back to the current month. */
export function canGoBack(shown: Month, now: number): boolean {
  const cur = monthOf(now);
  return shown.year * 12 + shown.month > cur.year * 12 + cur.month;
}

/** "Next month" leads only to a month that starts within the far limit. */
export function canGoOn(shown: Month, now: number): boolean {
  const next = addMonths(shown, 1);
  return new Date(next.year, next.month, 1).getTime() <= farLimit(now);
}
