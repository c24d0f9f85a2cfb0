import { v } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { membershipOf } from "./access";
import { spaceBox } from "./conversationTables";
import { personalBox, reminderState } from "./noteTables";
import { faceOf, personFace } from "./people";
import { spaceAccess } from "./spaceAccess";
import { displayOf, duetOtherId } from "./spaceRows";
import { spaceKind } from "./spaceTables";

// A stored note as its owner sees it: the space and author of the noted
// message, and the message itself while the owner may still read it.

export const noteStatus = v.union(v.literal("ok"), v.literal("deleted"), v.literal("left"), v.literal("gone"));

const noteFields = {
  _id: v.id("notes"),
  spaceId: v.id("spaces"),
  messageId: v.id("messages"),
  space: v.object({ kind: spaceKind, name: v.string(), mark: v.string() }),
  author: v.union(v.null(), v.object({ ...personFace, isMe: v.boolean() })),
  status: noteStatus,
  enc: v.optional(spaceBox),
  text: v.optional(v.string()),
  file: v.union(
    v.null(),
    v.object({ name: v.optional(v.string()), url: v.union(v.string(), v.null()), meta: v.optional(spaceBox) }),
  ),
  remarkEnc: v.optional(personalBox),
  remark: v.optional(v.string()),
  sentAt: v.union(v.number(), v.null()),
  notedAt: v.number(),
  remindAt: v.union(v.number(), v.null()),
  reminderState,
};

export const noteView = v.object(noteFields);
export const dueReminderView = v.object({ ...noteFields, companyId: v.id("companies") });

type SpaceFace = { kind: Doc<"spaces">["kind"]; name: string; mark: string };

/** Turns notes into views, looking each space and person up once per call. */
export function noteViewer(ctx: QueryCtx, userId: Id<"users">) {
  const spaces = new Map<Id<"spaces">, Promise<{ face: SpaceFace; inIt: boolean }>>();
  const spaceOf = (spaceId: Id<"spaces">) => {
    let found = spaces.get(spaceId);
    if (found === undefined) {
      found = (async () => {
        const space = await ctx.db.get("spaces", spaceId);
        if (space === null) return { face: { kind: "loop" as const, name: "", mark: "?" }, inIt: false };
        const otherId = space.kind === "duet" ? await duetOtherId(ctx, space, userId) : null;
        const other = otherId === null ? null : await membershipOf(ctx, space.companyId, otherId);
        const inIt = (await spaceAccess(ctx, spaceId, userId)) !== null;
        return { face: { kind: space.kind, ...displayOf(space, other) }, inIt };
      })();
      spaces.set(spaceId, found);
    }
    return found;
  };

  return async (note: Doc<"notes">) => {
    const { face, inIt } = await spaceOf(note.spaceId);
    const message = await ctx.db.get("messages", note.messageId);
    const status = message === null ? "gone" : !inIt ? "left" : message.deletedAt !== undefined ? "deleted" : "ok";
    const profile = message === null || !inIt ? null : await membershipOf(ctx, note.companyId, message.authorId);
    const readable = status === "ok" && message !== null;
    const file = readable && message.file !== undefined ? message.file : undefined;
    return {
      _id: note._id,
      spaceId: note.spaceId,
      messageId: note.messageId,
      space: face,
      author: profile === null ? null : { ...(await faceOf(ctx, profile)), isMe: profile.userId === userId },
      status,
      ...(readable && message.enc !== undefined ? { enc: message.enc } : {}),
      ...(readable && message.enc === undefined && message.body !== undefined ? { text: message.body } : {}),
      file:
        file === undefined
          ? null
          : {
              url: await ctx.storage.getUrl(file.storageId),
              ...(file.meta === undefined ? {} : { meta: file.meta }),
              ...(file.name === undefined ? {} : { name: file.name }),
            },
      ...(note.remarkEnc === undefined ? {} : { remarkEnc: note.remarkEnc }),
      ...(note.remark === undefined ? {} : { remark: note.remark }),
      sentAt: message === null ? null : message._creationTime,
      notedAt: note.notedAt,
      remindAt: note.remindAt ?? null,
      reminderState: note.reminderState ?? "scheduled",
    } as const;
  };
}

/** The views of a list of the user's notes, in its order. */
export async function viewNotes(ctx: QueryCtx, userId: Id<"users">, notes: Doc<"notes">[]) {
  return await Promise.all(notes.map(noteViewer(ctx, userId)));
}
