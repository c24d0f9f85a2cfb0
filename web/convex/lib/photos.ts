import type { MutationCtx, QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { MAX_PHOTO_BYTES } from "../shared/limits";
import { fail } from "./access";
import { claimedAnywhere, uploadedByCaller } from "./uploadClaims";

// Profile photos: an upload address is a ticket of one profile, good for one
// photo for a short while; attaching claims it for the uploaded file.

/** How long an upload address stays good for attaching. */
export const PHOTO_TICKET_MS = 10 * 60_000;
/** Tickets one profile may hold open at once. */
export const MAX_PHOTO_TICKETS = 5;
/** What the avatars can draw. */
export const PHOTO_TYPES = ["image/jpeg", "image/png"];

/** The serving address of a profile photo, or null when there is none. */
export async function photoUrl(ctx: QueryCtx, photoId: Id<"_storage"> | undefined): Promise<string | null> {
  if (photoId === undefined) return null;
  return await ctx.storage.getUrl(photoId);
}

/** The profile's tickets still open (unclaimed and not lapsed), oldest first. */
async function openTickets(ctx: QueryCtx, profileId: Id<"profiles">, now: number) {
  const rows = await ctx.db
    .query("photoUploads")
    .withIndex("by_profile_and_issued", (q) => q.eq("profileId", profileId).gt("issuedAt", now - PHOTO_TICKET_MS))
    .take(MAX_PHOTO_TICKETS + 1);
  return rows.filter((row) => row.storageId === undefined);
}

/** Records a ticket for the profile after forgetting its lapsed ones; refuses too many open at once. */
export async function issuePhotoTicket(ctx: MutationCtx, profileId: Id<"profiles">) {
  const now = Date.now();
  const old = await ctx.db
    .query("photoUploads")
    .withIndex("by_profile_and_issued", (q) => q.eq("profileId", profileId).lte("issuedAt", now - PHOTO_TICKET_MS))
    .take(50);
  for (const row of old) if (row.storageId === undefined) await ctx.db.delete("photoUploads", row._id);
  if ((await openTickets(ctx, profileId, now)).length >= MAX_PHOTO_TICKETS) {
    fail("tooMany", "Too many photo uploads at once. Try again in a few minutes.");
  }
  await ctx.db.insert("photoUploads", { profileId, issuedAt: now });
}

const NOT_YOURS = "That upload isn't yours to use.";

/**
 * Claims an upload as the profile's photo: it must exist, be the caller's, be claimed by no one,
 * have arrived after an open ticket of this profile, and be a JPEG or PNG within
 * the size limit. Anyone else's upload, or one without a ticket, is refused.
 */
export async function claimPhoto(ctx: MutationCtx, profile: Doc<"profiles">, storageId: Id<"_storage">) {
  const stored = await ctx.db.system.get("_storage", storageId);
  if (stored === null) fail("noUpload", "That upload is gone. Pick the photo again.");
  if (!(await uploadedByCaller(ctx, stored))) fail("noUpload", NOT_YOURS);
  if (await claimedAnywhere(ctx, storageId)) fail("claimed", "That photo is already in use.");
  const ticket = (await openTickets(ctx, profile._id, Date.now())).find((t) => t.issuedAt <= stored._creationTime);
  if (ticket === undefined) fail("noUpload", NOT_YOURS);
  if (stored.size > MAX_PHOTO_BYTES) fail("tooLarge", "That photo is over 5 MB.");
  if (!PHOTO_TYPES.includes(stored.contentType ?? "")) fail("badType", "A photo must be a JPEG or PNG picture.");
  await ctx.db.patch("photoUploads", ticket._id, { storageId });
}

/** Deletes a photo no profile shows any more, with its claim. */
export async function dropPhoto(ctx: MutationCtx, photoId: Id<"_storage"> | undefined) {
  if (photoId === undefined) return;
  const claims = await ctx.db
    .query("photoUploads")
    .withIndex("by_storage", (q) => q.eq("storageId", photoId))
    .take(10);
  for (const claim of claims) await ctx.db.delete("photoUploads", claim._id);
  if ((await ctx.db.system.get("_storage", photoId)) !== null) await ctx.storage.delete(photoId);
}
