import { v } from "convex/values";
import { internalMutation } from "./_generated/server";
import { currentSessionId, fail, userMutation } from "./lib/access";

// Push tokens of the caller's devices. A token names one device, so it belongs to
// one user at a time: registering it again moves it to whoever is signed in there.

/** Tokens one user may hold; the oldest gives way. */
export const MAX_PUSH_TOKENS = 20;
/** A token's length in characters (the platforms' are far shorter). */
export const MAX_TOKEN_LENGTH = 4096;

const VISIBLE_ASCII = /^[\x21-\x7e]+$/;

export const register = userMutation({
  args: { token: v.string(), platform: v.union(v.literal("ios"), v.literal("android")) },
  returns: v.null(),
  handler: async (ctx, { token, platform }) => {
    if (token.length > MAX_TOKEN_LENGTH || !VISIBLE_ASCII.test(token)) fail("badToken", "That isn't a push token.");
    const sessionId = (await currentSessionId(ctx)) ?? undefined;
    const registeredAt = Date.now();
    const held = await ctx.db
      .query("pushTokens")
      .withIndex("by_token", (q) => q.eq("token", token))
      .unique();
    if (held !== null) {
      await ctx.db.patch("pushTokens", held._id, { userId: ctx.userId, platform, sessionId, registeredAt });
      return null;
    }
    const mine = await ctx.db
      .query("pushTokens")
      .withIndex("by_user_and_registered", (q) => q.eq("userId", ctx.userId))
      .take(MAX_PUSH_TOKENS);
    if (mine.length >= MAX_PUSH_TOKENS) await ctx.db.delete("pushTokens", mine[0]._id);
    await ctx.db.insert("pushTokens", { token, platform, userId: ctx.userId, sessionId, registeredAt });
    return null;
  },
});

/** Detaches the tokens registered in the caller's session; run as that session signs out. */
export const forgetSession = internalMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    const sessionId = await currentSessionId(ctx);
    if (sessionId === null) return null;
    const tokens = await ctx.db
      .query("pushTokens")
      .withIndex("by_session", (q) => q.eq("sessionId", sessionId))
      .take(MAX_PUSH_TOKENS * 5);
    for (const row of tokens) await ctx.db.delete("pushTokens", row._id);
    return null;
  },
});
