// Due reminders for component tests: as the server lists them, and as the banner and
// the alerts take them once opened.
import type { DueReminder } from "@/data/notes";
import type { NudgeReminder } from "./dueNudge";

/** Opened and ready: an hour-old reminder on someone else's message in a loop. */

export function nudgeRecord(id: string, over: Partial<NudgeReminder> = {}): NudgeReminder {
  return {
    _id: id,
    companyId: "k1",
    spaceId: "s1",
    messageId: `m-${id}`,
    status: "ok",
    space: { kind: "loop", name: "Launch" },
    author: { name: "Bo Berg", avatarColor: 2, photo: null, isMe: false },
    remindAt: Date.now() - 60_000,
    sealed: true,
    text: `text of ${id}`,
    remark: null,
    ready: true,
    ...over,
  };
}

/** One due reminder as `notes.dueReminders` lists it: a noted message in a loop, due. */
export function dueRecord(id: string, over: Partial<DueReminder> = {}): DueReminder {
  return {
    _id: id,
    companyId: "k1",
    spaceId: "s1",
    messageId: "m1",
    status: "ok",
    space: { kind: "loop", name: "Launch", mark: "L" },
    author: null,
    file: null,
    sentAt: 1,
    notedAt: 1,
    remindAt: 5,
    reminderState: "due",
    ...over,
  } as DueReminder;
}
