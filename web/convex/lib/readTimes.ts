import { v, type Infer } from "convex/values";
import type { MutationCtx, QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { spaceBox } from "./conversationTables";
import { byName, faceOf, personFace } from "./people";
import { spaceMemberIds, spaceRow } from "./spaceAccess";
import { profileCache } from "./spaceRows";

// Exact read times: the moment a member's read mark first passes a message is
// written down once; the author reads them back, with who has not read it yet.

/** A first read of a long space records times for its newest messages only; older ones fall back to the mark. */
export const READS_RECORDED = 200;

/**
 * Records `at` as the read time of every top-level message of others that the mark
 * passed, from just after `from` up to `at`. A row's mark only moves forward, so a
 * mark that moved before (`from` > 0) passes each message once; only a first mark
 * looks for reads already written (the person left the space and came back), since
 * every storm of marks in a big space would otherwise pay a lookup per message.
 */
export async function recordReads(
  ctx: MutationCtx,
  spaceId: Id<"spaces">,
  userId: Id<"users">,
  from: number,
  at: number,
): Promise<void> {
  const passed = await ctx.db
    .query("messages")
    .withIndex("by_space_and_parent", (q) =>
      q.eq("spaceId", spaceId).eq("parentId", undefined).gt("_creationTime", from).lte("_creationTime", at),
    )
    .order("desc")
    .take(READS_RECORDED);
  for (const m of passed) {
    // Nobody reads their own message, and a deleted one was not read.
    if (m.authorId === userId || m.deletedAt !== undefined) continue;
    const known =
      from > 0
        ? null
        : await ctx.db
            .query("reads")
            .withIndex("by_message_and_user", (q) => q.eq("messageId", m._id).eq("userId", userId))
            .unique();
    if (known === null) await ctx.db.insert("reads", { messageId: m._id, userId, at });
  }
}

const reader = { ...personFace, userId: v.id("users"), dept: v.optional(v.string()) };

const readEntry = v.object({ ...reader, readAt: v.optional(v.number()), readBy: v.optional(v.number()) });

export const readByReport = v.object({
  spaceId: v.id("spaces"),
  enc: v.union(spaceBox, v.null()),
  excerpt: v.string(),
  read: v.array(readEntry),
  notYet: v.array(v.object(reader)),
});

/**
 * Who of the space's other members has read the message, and when: the exact
 * time when one was recorded, else the reader's mark as the latest it could have
 * been (reads from before times were kept, or past the first-read bound).
 */
export async function readByOf(ctx: QueryCtx, space: Doc<"spaces">, message: Doc<"messages">) {
  const profiles = profileCache(ctx, space.companyId);
  const read: { when: number; entry: Infer<typeof readEntry> }[] = [];
  const notYet = [];
  for (const userId of await spaceMemberIds(ctx, space)) {
    if (userId === message.authorId) continue;
    const p = await profiles(userId);
    if (p === null) continue;
    const who = { ...(await faceOf(ctx, p)), userId, ...(p.dept === undefined ? {} : { dept: p.dept }) };
    const exact = await ctx.db
      .query("reads")
      .withIndex("by_message_and_user", (q) => q.eq("messageId", message._id).eq("userId", userId))
      .unique();
    if (exact !== null) {
      read.push({ when: exact.at, entry: { ...who, readAt: exact.at } });
      continue;
    }
    const mark = (await spaceRow(ctx, space._id, userId))?.lastReadAt;
    if (mark !== undefined && mark >= message._creationTime) read.push({ when: mark, entry: { ...who, readBy: mark } });
    else notYet.push(who);
  }
  // Earliest reader first.
  read.sort((a, b) => a.when - b.when);
  notYet.sort(byName);
  return { spaceId: space._id, enc: message.enc ?? null, excerpt: message.body ?? "", read: read.map((r) => r.entry), notYet };
}
