import { v } from "convex/values";
import { internal } from "./_generated/api";
import { internalMutation, type MutationCtx } from "./_generated/server";
import type { Doc } from "./_generated/dataModel";
import { claimCopy, copyMarks } from "./lib/publishedMarks";
import { MARKS_COPIED_EVERY_MS } from "./lib/spaceRules";

// Moving a read mark where the other members of a big space see it: one copy of
// everyone's marks per space, at most once a second, however many moved meanwhile,
// and one for the marks of one arrival.

/** After the caller's own mark moved: in a big space, makes sure a copy for the others is on its way. */
export async function showMarkToOthers(ctx: MutationCtx, space: Doc<"spaces">): Promise<void> {
  if (await claimCopy(ctx, space)) {
    await ctx.scheduler.runAfter(MARKS_COPIED_EVERY_MS, internal.readMarks.copy, { spaceId: space._id });
  }
}

export const copy = internalMutation({
  args: { spaceId: v.id("spaces") },
  returns: v.null(),
  handler: async (ctx, { spaceId }) => {
    const wait = await copyMarks(ctx, spaceId);
    if (wait !== null) await ctx.scheduler.runAfter(wait, internal.readMarks.copy, { spaceId });
    return null;
  },
});
