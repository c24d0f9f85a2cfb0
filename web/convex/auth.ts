import { convexAuth } from "@convex-dev/auth/server";
import { Password } from "@convex-dev/auth/providers/Password";
import { v } from "convex/values";
import { action, query } from "./_generated/server";
import { internal } from "./_generated/api";
import { accountProfile, checkPassword } from "./lib/accountRules";

export const { auth, signIn, store, isAuthenticated } = convexAuth({
  providers: [Password({ profile: accountProfile, validatePasswordRequirements: checkPassword })],
});

/**
 * Ends the caller's session. Its push tokens are detached first, so a device
 * stops receiving the previous user's notifications; then the library's own
 * sign-out step deletes the session.
 */
export const signOut = action({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    await ctx.runMutation(internal.push.forgetSession, {});
    await ctx.runMutation(internal.auth.store, { args: { type: "signOut" } });
    return null;
  },
});

/** Which optional sign-in methods this deployment offers: password only. */
export const providers = query({
  args: {},
  returns: v.object({ google: v.boolean() }),
  handler: async () => ({ google: false }),
});
