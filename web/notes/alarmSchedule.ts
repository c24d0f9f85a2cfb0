import type { ReadableNote } from "./readableNote";

// What the device's alarm service is handed: one entry per scheduled reminder.

export type ReminderAlarmEntry = { id: number; noteId: string; at: number; title: string; body: string };

/** A stable alarm number for a note id, from 1 to 2,000,000,000, the same on every device. */
export function alarmId(noteId: string): number {
  let h = 0;
  for (const ch of noteId) h = (Math.imul(h, 31) + ch.charCodeAt(0)) | 0;
  return (Math.abs(h) % 2_000_000_000) + 1;
}

function entryOf(n: ReadableNote): ReminderAlarmEntry {
  const a = n.author === null ? "A message you saved" : n.author.name;
  const title = `Reminder · ${n.space.kind === "duet" ? a : `${a} in ${n.space.name}`}`;
  const s =
    n.status !== "ok"
      ? "The message is no longer available"
      : (n.text ?? (n.file ? `📎 ${n.file.name}` : "A message you saved"));
  const body = n.remark ? `${s}\nYour note: ${n.remark}` : s;
  return { id: alarmId(n._id), noteId: n._id, at: n.remindAt as number, title, body };
}

/** The schedule of the scheduled reminders; null while a text is still being opened. */
export function alarmSchedule(readable: readonly ReadableNote[]): ReminderAlarmEntry[] | null {
  const due = readable.filter((n) => n.remindAt !== null && n.reminderState === "scheduled");
  if (due.some((n) => n.sealed === "pending")) return null;
  return due.map(entryOf);
}
