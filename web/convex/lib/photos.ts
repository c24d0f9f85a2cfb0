import type { QueryCtx } from "../_generated/server";
import type { Id } from "../_generated/dataModel";

/** The serving address of a profile photo, or null when there is none. */
export async function photoUrl(ctx: QueryCtx, photoId: Id<"_storage"> | undefined): Promise<string | null> {
  if (photoId === undefined) return null;
  return await ctx.storage.getUrl(photoId);
}
