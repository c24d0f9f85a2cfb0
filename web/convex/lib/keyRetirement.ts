import type { MutationCtx, QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { MAX_MEMBERS } from "./members";

// When someone leaves, the key they hold stops sealing: the space's current
// version is retired, and the next member who seals there makes a new one for
// those who remain. Older boxes keep opening with their own version.

export async function newestSpaceKey(ctx: QueryCtx, spaceId: Id<"spaces">): Promise<Doc<"spaceKeys"> | null> {
  return await ctx.db
    .query("spaceKeys")
    .withIndex("by_space_and_version", (q) => q.eq("spaceId", spaceId))
    .order("desc")
    .first();
}

/** Retires the space's current key version, if it has one still sealing. */
export async function retireCurrentKey(ctx: MutationCtx, spaceId: Id<"spaces">): Promise<void> {
  const newest = await newestSpaceKey(ctx, spaceId);
  if (newest === null || newest.retiredAt !== undefined) return;
  await ctx.db.patch("spaceKeys", newest._id, { retiredAt: Date.now() });
  // Grants of one version: one per member and account key a member had then.
  const grants = await ctx.db
    .query("spaceGrants")
    .withIndex("by_space_version_user_key", (q) => q.eq("spaceId", spaceId).eq("version", newest.version))
    .take(MAX_MEMBERS * 4);
  for (const grant of grants) await ctx.db.patch("spaceGrants", grant._id, { retired: true });
}
