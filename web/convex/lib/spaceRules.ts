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
