import type { QueryCtx } from "../_generated/server";
import type { Id } from "../_generated/dataModel";

// Storage does not say who uploaded a file, so each kind of upload (shared files,
// profile photos) is claimed through a ticket of its own. A file claimed by one
// kind is taken for every kind: its id shows in its download address, and must
// not be claimable again as something else.

export async function claimedAnywhere(ctx: QueryCtx, storageId: Id<"_storage">): Promise<boolean> {
  const asFile = await ctx.db
    .query("uploads")
    .withIndex("by_storage", (q) => q.eq("storageId", storageId))
    .first();
  if (asFile !== null) return true;
  const asPhoto = await ctx.db
    .query("photoUploads")
    .withIndex("by_storage", (q) => q.eq("storageId", storageId))
    .first();
  return asPhoto !== null;
}
