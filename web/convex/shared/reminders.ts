// Bounds of reminder times: the picker holds to them as people choose, the
// server checks them on arrival.

export const MINUTE_MS = 60_000;

/** The soonest a reminder may be set: one minute ahead. */
export const MIN_REMINDER_LEAD_MS = MINUTE_MS;

/** The latest a reminder may be set: 366 days ahead. */
export const MAX_REMINDER_AHEAD_MS = 366 * 24 * 60 * MINUTE_MS;

/** A snooze by minutes lasts at most a day. */
export const MAX_SNOOZE_MINUTES = 24 * 60;

/** "Tomorrow at nine" lies at most this far ahead, with room for a clock change. */
export const MAX_TOMORROW_AHEAD_MS = 50 * 60 * MINUTE_MS;

/** The longest remark, in characters. */
export const MAX_REMARK = 500;
