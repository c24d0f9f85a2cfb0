import { v } from "convex/values";
import { internal } from "./_generated/api";
import { internalQuery } from "./_generated/server";
import { anyReactionFor, celebrationMark, reactionExcerpt, reactionForMe, reactionsForAuthor } from "./lib/celebration";
import { spaceRow, spaceMutation, spaceQuery } from "./lib/spaceAccess";
import { profileCache } from "./lib/spaceRows";
import { FORMER_MEMBER } from "./lib/spaceRules";

// Reactions to the caller's own messages that their screen has yet to celebrate,
// and the watermark that says how far it has.

/**
 * The member's watermark alone: the row it lives in also holds the read mark, which
 * moves with every message read, and the watermark does not.
 */
export const celebratedUpTo = internalQuery({
  args: { spaceId: v.id("spaces"), userId: v.id("users") },
  returns: v.number(),
  handler: async (ctx, { spaceId, userId }) => celebrationMark(await spaceRow(ctx, spaceId, userId)),
});

/** Others' reactions to the caller's messages after their watermark, oldest first. */
export const forMe = spaceQuery({
  args: {},
  returns: v.array(reactionForMe),
  outsider: [],
  handler: async (ctx) => {
    // Nothing to celebrate whatever the watermark: its row, rewritten by each read mark, is then not read.
    if (!(await anyReactionFor(ctx, ctx.space._id, ctx.userId))) return [];
    const mark: number = await ctx.runQuery(internal.reactions.celebratedUpTo, { spaceId: ctx.space._id, userId: ctx.userId });
    const rows = await reactionsForAuthor(ctx, ctx.space._id, ctx.userId, mark);
    const profiles = profileCache(ctx, ctx.companyId);
    const out = [];
    for (const r of rows) {
      if (r.userId === ctx.userId) continue;
      const message = await ctx.db.get("messages", r.messageId);
      // A deleted message loses its reactions; a row still racing that is skipped.
      if (message === null || message.deletedAt !== undefined) continue;
      const by = await profiles(r.userId);
      out.push({
        _id: r._id,
        messageId: r.messageId,
        emoji: r.emoji,
        at: r.at,
        by: { name: by?.name ?? FORMER_MEMBER },
        enc: message.enc ?? null,
        excerpt: reactionExcerpt(message),
      });
    }
    return out;
  },
});

/** Moves the caller's watermark for the space up to `upTo`; never back. */
export const markCelebrated = spaceMutation({
  args: { upTo: v.number() },
  returns: v.null(),
  handler: async (ctx, { upTo }) => {
    // A watermark in the future would swallow reactions not yet made.
    const to = Math.min(upTo, Date.now());
    const row = await ctx.ownRow();
    // The commons has no row per person until they first leave a mark there.
    if (row === null) {
      await ctx.db.insert("spaceMembers", { spaceId: ctx.space._id, companyId: ctx.companyId, userId: ctx.userId, celebratedUpTo: to });
    } else if (celebrationMark(row) < to) {
      await ctx.db.patch("spaceMembers", row._id, { celebratedUpTo: to });
    }
    return null;
  },
});
