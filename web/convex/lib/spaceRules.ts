// Limits and windows of spaces. The lengths people type are in shared/limits.

/** How recently a member's open page must have said so for them to count as here now. */
export const PRESENCE_WINDOW_MS = 60_000;

/** Unread messages are counted up to this many per space; badges cap below it anyway. */
export const UNREAD_COUNTED = 100;

/** Upper bounds that keep every read of one user's spaces bounded. */
export const MAX_SPACES = 500;
export const MAX_COMMONS = 50;

/** Shown for the other side of a duet who has left the company. */
export const FORMER_MEMBER = "Former member";

/**
 * Spaces up to this many members show a read mark to the others at once: "Seen" names
 * the few who read, and their pages are small enough to send again on each mark. In
 * bigger ones a copy of the marks goes out `MARKS_COPIED_EVERY_MS` after the first mark
 * that claims it, later while marks still come in (the last within `MARKS_QUIET_MS`),
 * but never later than `MARKS_COPY_WAITS_UP_TO_MS`: the marks of one arrival then go
 * out in one copy, and a space read without pause gets one copy per wait, not per second.
 * A space's first copy does not wait: until it exists the others see the rows.
 */
export const MARKS_SHOWN_AT_ONCE_UP_TO = 50;
export const MARKS_COPIED_EVERY_MS = 1_000;
export const MARKS_QUIET_MS = 250;
export const MARKS_COPY_WAITS_UP_TO_MS = 2_000;
