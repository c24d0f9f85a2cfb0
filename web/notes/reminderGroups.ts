import { dayAt } from "@/frame/time";

// The reminders page's groups. Boundaries are local midnights of calendar days,
// so a day with a clock change (23 or 25 hours) still ends at its own midnight.

export type GroupKey = "due" | "today" | "tomorrow" | "week" | "later";

export const GROUPS: ReadonlyArray<{ key: GroupKey; label: string }> = [
  { key: "due", label: "Due now" },
  { key: "today", label: "Later today" },
  { key: "tomorrow", label: "Tomorrow" },
  { key: "week", label: "This week" },
  { key: "later", label: "Later" },
];

type Timed = { remindAt: number | null; reminderState: "scheduled" | "due" };

/** The group of a reminder at the moment now; "This week" is the seven days starting today. */
export function reminderGroup(note: Timed, now: number): GroupKey {
  const r = note.remindAt ?? 0;
  if (note.reminderState === "due" || r <= now) return "due";
  if (r < dayAt(now, 1, 0)) return "today";
  if (r < dayAt(now, 2, 0)) return "tomorrow";
  if (r < dayAt(now, 7, 0)) return "week";
  return "later";
}

/** The notes with a reminder, soonest first, in their non-empty groups. */
export function groupReminders<N extends Timed>(notes: readonly N[], now: number) {
  const listed = notes
    .filter((n) => n.remindAt !== null)
    .map((n, i) => ({ n, i }))
    .sort((a, b) => (a.n.remindAt ?? 0) - (b.n.remindAt ?? 0) || a.i - b.i)
    .map(({ n }) => n);
  const groups = GROUPS.map((g) => ({ ...g, notes: listed.filter((n) => reminderGroup(n, now) === g.key) })).filter(
    (g) => g.notes.length > 0,
  );
  return { listed, groups };
}

/** "2 due now · 3 coming up", or the page's tagline with nothing listed. */
export function remindersSubtitle(listed: number, due: number): string {
  if (listed === 0) return "Nudges on messages you saved";
  const parts = [];
  if (due > 0) parts.push(`${due} due now`);
  if (listed - due > 0) parts.push(`${listed - due} coming up`);
  return parts.join(" · ");
}
