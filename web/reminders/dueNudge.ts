import type { PersonFace } from "@/frame/Avatar";

// A due reminder as the banner shows it: its message and remark opened where
// they can be. The lists come from the reminders' owners (rail, top bar).

export type NudgeReminder = {
  _id: string;
  companyId: string;
  spaceId: string;
  messageId: string;
  status: "ok" | "deleted" | "left" | "gone";
  space: { kind: "duet" | "loop" | "commons"; name: string };
  author: (PersonFace & { isMe: boolean }) | null;
  remindAt: number | null;
  /** The message text is sealed (whether or not it opened). */
  sealed: boolean;
  text: string | null;
  remark: string | null;
  /** Every sealed part has opened. */
  ready: boolean;
};

export type Snooze = { minutes: number } | { tomorrowAt: number };

export const NOTIFICATION_TITLE = "⏰ Reminder from your notes";

export function notificationBody(r: NudgeReminder): string {
  return r.remark || r.text || "A message you noted";
}

export function nudgeLine(r: NudgeReminder): string {
  if (r.status !== "ok") return "The message is no longer available";
  if (r.text) return r.text;
  return r.sealed ? "Decrypting…" : "A file you noted";
}

/** Where the reminded message came from, in one line. */
export function nudgeFrom(r: NudgeReminder): string {
  const who = r.author === null ? null : r.author.isMe ? "You" : r.author.name;
  if (r.space.kind === "duet") {
    if (r.author === null) return `Your duet with ${r.space.name}`;
    return r.author.isMe ? `You · duet with ${r.space.name}` : `${r.author.name} · your duet`;
  }
  return who === null ? r.space.name : `${who} in ${r.space.name}`;
}
