import { v } from "convex/values";
import { spaceMutation } from "./lib/spaceAccess";
import { TYPING_WINDOW_MS } from "./lib/messageRules";

// An open conversation page says it is there every 20 s, and that its user is
// typing at most every 2.5 s; the windows are longer than both.

export const heartbeat = spaceMutation({
  args: { typing: v.optional(v.boolean()) },
  returns: v.null(),
  handler: async (ctx, { typing }) => {
    const now = Date.now();
    const mark = { lastSeenAt: now, ...(typing ? { typingUntil: now + TYPING_WINDOW_MS } : {}) };
    const row = await ctx.db
      .query("presence")
      .withIndex("by_space_and_user", (q) => q.eq("spaceId", ctx.space._id).eq("userId", ctx.userId))
      .unique();
    if (row === null) await ctx.db.insert("presence", { spaceId: ctx.space._id, userId: ctx.userId, ...mark });
    else await ctx.db.patch(row._id, mark);
    return null;
  },
});
