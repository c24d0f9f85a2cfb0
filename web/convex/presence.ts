import { v } from "convex/values";
import { internalMutation } from "./_generated/server";
import { internal } from "./_generated/api";
import { spaceMutation } from "./lib/spaceAccess";
import { TYPING_WINDOW_MS } from "./lib/messageRules";
import { PRESENCE_WINDOW_MS } from "./lib/spaceRules";

// An open conversation page says it is there every 20 s, and that its user is
// typing at most every 2.5 s; the windows are longer than both.

export const heartbeat = spaceMutation({
  args: { typing: v.optional(v.boolean()) },
  returns: v.null(),
  handler: async (ctx, { typing }) => {
    const now = Date.now();
    const row = await ctx.db
      .query("presence")
      .withIndex("by_space_and_user", (q) => q.eq("spaceId", ctx.space._id).eq("userId", ctx.userId))
      .unique();
    // A typing window with more than half of it left is kept: every move of it re-runs
    // every member's page and rail, and a typist's next signal comes before the half runs out.
    const typingKept = row?.typingUntil !== undefined && row.typingUntil - now > TYPING_WINDOW_MS / 2;
    const mark = { lastSeenAt: now, goneAt: undefined, ...(typing && !typingKept ? { typingUntil: now + TYPING_WINDOW_MS } : {}) };
    if (row === null) {
      const id = await ctx.db.insert("presence", { spaceId: ctx.space._id, userId: ctx.userId, ...mark });
      await ctx.scheduler.runAt(now + PRESENCE_WINDOW_MS, internal.presence.expire, { presenceId: id });
      return null;
    }
    // One expiry check is pending while someone is here; it follows their heartbeats itself.
    const wasAway = row.goneAt !== undefined || row.lastSeenAt <= now - PRESENCE_WINDOW_MS;
    await ctx.db.patch("presence", row._id, mark);
    if (wasAway) await ctx.scheduler.runAt(now + PRESENCE_WINDOW_MS, internal.presence.expire, { presenceId: row._id });
    return null;
  },
});

/**
 * "Here now" is read at query time, so nothing would tell a live reader that
 * someone's window ran out. When it has, this writes the row, which re-runs them.
 */
export const expire = internalMutation({
  args: { presenceId: v.id("presence") },
  returns: v.null(),
  handler: async (ctx, { presenceId }) => {
    const row = await ctx.db.get("presence", presenceId);
    if (row === null || row.goneAt !== undefined) return null;
    const due = row.lastSeenAt + PRESENCE_WINDOW_MS;
    const now = Date.now();
    if (due > now) await ctx.scheduler.runAt(due, internal.presence.expire, { presenceId });
    else await ctx.db.patch("presence", presenceId, { goneAt: now });
    return null;
  },
});
