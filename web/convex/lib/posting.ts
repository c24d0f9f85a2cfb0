import type { MutationCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { fail } from "./access";

// Putting a new message into a space, shared by texts and files.

/** A thread's parent: a top-level message of the same space, not deleted. */
async function threadParent(ctx: MutationCtx, spaceId: Id<"spaces">, parentId: Id<"messages">) {
  const parent = await ctx.db.get("messages", parentId);
  if (parent === null || parent.spaceId !== spaceId || parent.parentId !== undefined || parent.deletedAt !== undefined) {
    fail("badParent", "That thread is gone.");
  }
  return parent;
}

/** Inserts a message (a reply also updates its parent's thread summary); the author stops typing. */
export async function postMessage(
  ctx: MutationCtx & { userId: Id<"users">; space: Doc<"spaces"> },
  fields: Pick<Doc<"messages">, "kind" | "enc" | "file">,
  parentId: Id<"messages"> | undefined,
): Promise<Doc<"messages">> {
  const parent = parentId === undefined ? null : await threadParent(ctx, ctx.space._id, parentId);
  const id = await ctx.db.insert("messages", {
    spaceId: ctx.space._id,
    authorId: ctx.userId,
    ...fields,
    ...(parent === null ? {} : { parentId: parent._id }),
  });
  const message = (await ctx.db.get("messages", id))!;
  if (parent !== null) {
    await ctx.db.patch("messages", parent._id, {
      replyCount: (parent.replyCount ?? 0) + 1,
      lastReplyAt: message._creationTime,
      lastReplyBy: ctx.userId,
    });
  }
  const presence = await ctx.db
    .query("presence")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", ctx.space._id).eq("userId", ctx.userId))
    .unique();
  // Typing that already ran out shows nowhere: clearing it would only send every
  // member's page and rail to run again for the same answer.
  if (presence?.typingUntil !== undefined && presence.typingUntil > Date.now()) {
    await ctx.db.patch("presence", presence._id, { typingUntil: undefined });
  }
  return message;
}

// Replies read to find a thread's latest live one; far above a run of deletions.
const LATEST_REPLY_SCAN = 100;

/**
 * After a reply was deleted (`delta` −1) or brought back (+1): the parent counts
 * live replies only, and its latest reply is its latest live one, so a deleted
 * reply neither shows in the chip's count nor marks the thread new.
 */
export async function replyCountChanged(ctx: MutationCtx, reply: Doc<"messages">, delta: 1 | -1): Promise<void> {
  if (reply.parentId === undefined) return;
  const parent = await ctx.db.get("messages", reply.parentId);
  if (parent === null) return;
  const recent = await ctx.db
    .query("messages")
    .withIndex("by_space_and_parent", (q) => q.eq("spaceId", parent.spaceId).eq("parentId", parent._id))
    .order("desc")
    .take(LATEST_REPLY_SCAN);
  const latest = recent.find((r) => r.deletedAt === undefined);
  await ctx.db.patch("messages", parent._id, {
    replyCount: Math.max(0, (parent.replyCount ?? 0) + delta),
    lastReplyAt: latest?._creationTime,
    lastReplyBy: latest?.authorId,
  });
}
