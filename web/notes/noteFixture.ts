import type { Id } from "@/convex/_generated/dataModel";
import type { ReadableNote } from "./readableNote";

/** An opened note for tests: a plain text in a loop, with a scheduled reminder. */
export function aNote(over: Partial<ReadableNote> = {}): ReadableNote {
  return {
    _id: "n1" as Id<"notes">,
    spaceId: "s1" as Id<"spaces">,
    messageId: "m1" as Id<"messages">,
    space: { kind: "loop", name: "Desk", mark: "DE" },
    author: { name: "Ada", avatarColor: 1, photo: null, isMe: false },
    status: "ok",
    text: "Ship it",
    remark: null,
    remarkLocked: false,
    file: null,
    sealed: null,
    sentAt: 1,
    notedAt: 2,
    remindAt: 1000,
    reminderState: "scheduled",
    ...over,
  };
}
