// One due reminder as the banner and the alerts take it, opened and ready, for
// component tests: an hour-old reminder on someone else's message in a loop.
import type { NudgeReminder } from "./dueNudge";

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
