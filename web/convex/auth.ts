import { convexAuth } from "@convex-dev/auth/server";
import { Password } from "@convex-dev/auth/providers/Password";
import { v } from "convex/values";
import { query } from "./_generated/server";
import { accountProfile, checkPassword } from "./lib/accountRules";

export const { auth, signIn, signOut, store, isAuthenticated } = convexAuth({
  providers: [Password({ profile: accountProfile, validatePasswordRequirements: checkPassword })],
});

/** Which optional sign-in methods this deployment offers: password only. */
export const providers = query({
  args: {},
  returns: v.object({ google: v.boolean() }),
  handler: async () => ({ google: false }),
});
