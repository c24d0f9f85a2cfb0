// Time texts: local time zone, 24-hour clock, the device's locale for dates and
// weekdays; the relative words stay English everywhere.

const SIX_DAYS_MS = 518_400_000;
const MINUTE_MS = 60_000;

type Locale = string | undefined;

// Formatters are cached per locale; the zone is read when one is first built,
// so a page (whose zone never changes) pays for each only once.
const formatters = new Map<string, Intl.DateTimeFormat>();
function format(kind: "time" | "weekday" | "dayMonth", locale: Locale, t: number): string {
  const key = `${kind}|${locale ?? ""}`;
  let f = formatters.get(key);
  if (!f) {
    const options: Intl.DateTimeFormatOptions =
      kind === "time"
        ? { hour: "2-digit", minute: "2-digit", hourCycle: "h23" }
        : kind === "weekday"
          ? { weekday: "short" }
          : { day: "numeric", month: "short" };
    f = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, f);
  }
  return f.format(t);
}

/** Forget cached formatters (tests that switch the process's time zone). */
export function resetTimeFormats(): void {
  formatters.clear();
}

/** Whether t falls on the local calendar day `offset` days from now's. Calendar days, not
 *  24-hour steps: next to a daylight-saving change a day lasts 23 or 25 hours. */
function onDay(t: number, now: number, offset: number): boolean {
  const x = new Date(t);
  const y = new Date(now);
  y.setDate(y.getDate() + offset);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

/** Clock time of t, two-digit hour 00–23 and minute. */
export function hhmm(t: number, locale?: Locale): string {
  return format("time", locale, t);
}

/** Short "when" of a message: time today, "Yesterday", weekday within six days, else day and month. */
export function whenShort(t: number, now: number, locale?: Locale): string {
  if (onDay(t, now, 0)) return hhmm(t, locale);
  if (onDay(t, now, -1)) return "Yesterday";
  if (now - t < SIX_DAYS_MS) return format("weekday", locale, t);
  return format("dayMonth", locale, t);
}

/** When someone read a message: "Just now" within a minute, else the short when with its clock time. */
export function readTime(t: number, now: number, locale?: Locale): string {
  if (now - t < MINUTE_MS) return "Just now";
  const when = whenShort(t, now, locale);
  const time = hhmm(t, locale);
  return when === time ? when : `${when}, ${time}`;
}

/** Label of a reminder time, past or future, always with its clock time. */
export function reminderLabel(t: number, now: number, locale?: Locale): string {
  const h = hhmm(t, locale);
  if (onDay(t, now, 0)) return `Today, ${h}`;
  if (onDay(t, now, 1)) return `Tomorrow, ${h}`;
  if (onDay(t, now, -1)) return `Yesterday, ${h}`;
  if (Math.abs(t - now) < SIX_DAYS_MS) return `${format("weekday", locale, t)}, ${h}`;
  return `${format("dayMonth", locale, t)}, ${h}`;
}

/** Local wall-clock time on the calendar day `days` after t's, at h:mm:00.000. */
export function dayAt(t: number, days: number, h: number, m = 0): number {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, h, m, 0, 0).getTime();
}
