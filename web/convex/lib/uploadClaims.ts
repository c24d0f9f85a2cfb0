import type { QueryCtx } from "../_generated/server";
import type { Id } from "../_generated/dataModel";

// Each kind of upload (shared files, profile photos) is claimed through a ticket
// of its own. A file claimed by one kind is taken for every kind: its id shows in
// its download address, and must not be claimable again as something else.

/**
 * Whether the caller uploaded the file. Our backend's storage record names who
 * asked for the upload address; a backend that keeps no uploader leaves the
 * ticket rules alone to decide.
 */
export async function uploadedByCaller(ctx: QueryCtx, stored: object): Promise<boolean> {
  const uploader = (stored as { uploader?: unknown }).uploader;
  if (uploader === undefined) return true;
  const identity = await ctx.auth.getUserIdentity();
  return identity !== null && uploader === identity.tokenIdentifier;
}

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
