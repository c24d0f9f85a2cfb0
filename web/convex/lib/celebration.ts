import { v } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { spaceBox } from "./conversationTables";

// The reaction celebration's server side: where each person's watermark stands
// and which reactions lie past it.

export const reactionForMe = v.object({
  _id: v.id("reactions"),
  messageId: v.id("messages"),
  emoji: v.string(),
  at: v.number(),
  by: v.object({ name: v.string() }),
  enc: v.union(spaceBox, v.null()),
  excerpt: v.string(),
});

// Far above what one screen could celebrate between two visits.
export const FOR_ME_LIMIT = 200;

export function celebrationMark(row: Doc<"spaceMembers"> | null): number {
  return row?.celebratedUpTo ?? 0;
}

/** Whether anyone ever reacted to `authorId`'s messages in a space (the author included). */
export async function anyReactionFor(ctx: QueryCtx, spaceId: Id<"spaces">, authorId: Id<"users">): Promise<boolean> {
  const first = await ctx.db
    .query("reactions")
    .withIndex("by_space_author_and_at", (q) => q.eq("spaceId", spaceId).eq("authorId", authorId))
    .first();
  return first !== null;
}

/** Reactions to `authorId`'s messages in a space made after `after`, oldest first. */
export async function reactionsForAuthor(ctx: QueryCtx, spaceId: Id<"spaces">, authorId: Id<"users">, after: number) {
  return await ctx.db
    .query("reactions")
    .withIndex("by_space_author_and_at", (q) => q.eq("spaceId", spaceId).eq("authorId", authorId).gt("at", after))
    .take(FOR_ME_LIMIT);
}

/** A plain text standing in for the message where its sealed text cannot be opened. */
export function reactionExcerpt(message: Doc<"messages">): string {
  if (message.enc === undefined && message.body !== undefined) return message.body;
  if (message.kind === "image") return "Photo";
  if (message.kind === "file") return message.file?.name ?? "File";
  return "";
}
