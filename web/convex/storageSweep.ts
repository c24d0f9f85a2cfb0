import { v } from "convex/values";
import { internalMutation, type MutationCtx } from "./_generated/server";
import { internal } from "./_generated/api";
import type { Doc } from "./_generated/dataModel";
import { RESTORE_WINDOW_MS, UPLOAD_TICKET_MS } from "./lib/messageRules";
import { PHOTO_TICKET_MS } from "./lib/photos";
import { claimedAnywhere } from "./lib/uploadClaims";

// Stored files have an end. An upload nobody claimed while its ticket was open
// can never be claimed after, so a sweep deletes it; a deleted message's file
// goes once the message can no longer be restored. Both run as scheduled
// functions, which the backend keeps across restarts.

/** After this long a stored file can no longer be claimed by any ticket. */
const CLAIMABLE_MS = Math.max(UPLOAD_TICKET_MS, PHOTO_TICKET_MS);
/** Room for clocks and commits between an upload and its record. */
export const GRACE_MS = 60_000;
/** How often the sweep looks while uploads may still come. */
const SWEEP_EVERY_MS = 5 * 60_000;
const BATCH = 100;

async function sweepState(ctx: MutationCtx): Promise<Doc<"fileSweeps"> | null> {
  return await ctx.db.query("fileSweeps").first();
}

/**
 * Called whenever an upload address is handed out: the sweep runs until that
 * address's upload, if any, is past claiming.
 */
export async function keepSweeping(ctx: MutationCtx): Promise<void> {
  const now = Date.now();
  const state = await sweepState(ctx);
  const keepUntil = now + CLAIMABLE_MS;
  if (state === null) {
    const nextAt = now + SWEEP_EVERY_MS;
    await ctx.scheduler.runAt(nextAt, internal.storageSweep.run, {});
    await ctx.db.insert("fileSweeps", { scannedTo: 0, keepUntil, nextAt });
    return;
  }
  // Rewritten at most once a minute, so that handing out addresses rarely writes here.
  const patch: Partial<Doc<"fileSweeps">> = {};
  if (state.keepUntil < keepUntil - GRACE_MS) patch.keepUntil = keepUntil;
  // None planned, or the planned one is long overdue (it failed): plan one.
  if (state.nextAt === undefined || state.nextAt < now - SWEEP_EVERY_MS) {
    patch.nextAt = now + SWEEP_EVERY_MS;
    await ctx.scheduler.runAt(patch.nextAt, internal.storageSweep.run, {});
  }
  if (Object.keys(patch).length > 0) await ctx.db.patch("fileSweeps", state._id, patch);
}

/** Deletes the unclaimed files that are past claiming, a batch at a time, and plans the next look. */
export const run = internalMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    const state = await sweepState(ctx);
    if (state === null) return null;
    const now = Date.now();
    const horizon = now - CLAIMABLE_MS - GRACE_MS;
    const files = await ctx.db.system
      .query("_storage")
      .withIndex("by_creation_time", (q) => q.gt("_creationTime", state.scannedTo).lte("_creationTime", horizon))
      .take(BATCH);
    for (const file of files) if (!(await claimedAnywhere(ctx, file._id))) await ctx.storage.delete(file._id);
    const more = files.length === BATCH;
    const scannedTo = more ? files[files.length - 1]._creationTime : horizon;
    const newer = await ctx.db.system
      .query("_storage")
      .withIndex("by_creation_time", (q) => q.gt("_creationTime", scannedTo))
      .first();
    let nextAt: number | undefined;
    if (more) nextAt = now;
    else if (newer !== null || now < state.keepUntil + CLAIMABLE_MS + GRACE_MS) nextAt = now + SWEEP_EVERY_MS;
    if (nextAt !== undefined) await ctx.scheduler.runAt(nextAt, internal.storageSweep.run, {});
    await ctx.db.patch("fileSweeps", state._id, { scannedTo, nextAt });
    return null;
  },
});

/** Plans the end of a just-deleted message's file, for when it can no longer be restored. */
export async function endFileAfterRestoreWindow(ctx: MutationCtx, message: Doc<"messages">, deletedAt: number) {
  if (message.file === undefined) return;
  await ctx.scheduler.runAt(deletedAt + RESTORE_WINDOW_MS + GRACE_MS, internal.storageSweep.endDeletedFile, {
    messageId: message._id,
    deletedAt,
  });
}

/** A message still deleted (by that deletion) loses its file; a restored one keeps it. */
export const endDeletedFile = internalMutation({
  args: { messageId: v.id("messages"), deletedAt: v.number() },
  returns: v.null(),
  handler: async (ctx, { messageId, deletedAt }) => {
    const message = await ctx.db.get("messages", messageId);
    if (message === null || message.deletedAt !== deletedAt || message.file === undefined) return null;
    const { storageId } = message.file;
    await ctx.db.patch("messages", messageId, { file: undefined });
    const claims = await ctx.db
      .query("uploads")
      .withIndex("by_storage", (q) => q.eq("storageId", storageId))
      .take(10);
    for (const claim of claims) await ctx.db.delete("uploads", claim._id);
    if ((await ctx.db.system.get("_storage", storageId)) !== null) await ctx.storage.delete(storageId);
    return null;
  },
});
