import { v } from "convex/values";
import type { MutationCtx } from "./_generated/server";
import type { Id } from "./_generated/dataModel";
import { fail } from "./lib/access";
import { spaceBox } from "./lib/conversationTables";
import {
  checkBlobIv,
  checkSpaceBox,
  MAX_FILE_BYTES,
  MAX_OPEN_UPLOADS,
  UPLOAD_TICKET_MS,
} from "./lib/messageRules";
import { spaceMutation } from "./lib/spaceAccess";
import { claimedAnywhere, uploadedByCaller } from "./lib/uploadClaims";
import { keepSweeping } from "./storageSweep";
import { postMessage } from "./lib/posting";

// Shared files: the bytes arrive sealed at an upload address, then are attached
// to the conversation as a message of kind "image" or "file".

/** The caller's tickets still open, oldest first. */
async function openTickets(ctx: MutationCtx, userId: Id<"users">, now: number) {
  const rows = await ctx.db
    .query("uploads")
    .withIndex("by_user_and_issued", (q) => q.eq("userId", userId).gt("issuedAt", now - UPLOAD_TICKET_MS))
    .take(MAX_OPEN_UPLOADS * 4);
  return rows.filter((r) => r.storageId === undefined);
}

/** Forgets the caller's tickets that expired, a batch at a time. */
async function dropExpired(ctx: MutationCtx, userId: Id<"users">, now: number) {
  const old = await ctx.db
    .query("uploads")
    .withIndex("by_user_and_issued", (q) => q.eq("userId", userId).lte("issuedAt", now - UPLOAD_TICKET_MS))
    .take(50);
  for (const row of old) if (row.storageId === undefined) await ctx.db.delete("uploads", row._id);
}

export const uploadUrl = spaceMutation({
  args: {},
  returns: v.string(),
  handler: async (ctx) => {
    const now = Date.now();
    await dropExpired(ctx, ctx.userId, now);
    if ((await openTickets(ctx, ctx.userId, now)).length >= MAX_OPEN_UPLOADS) {
      fail("tooMany", "Too many uploads at once. Wait for the others to finish.");
    }
    await ctx.db.insert("uploads", { userId: ctx.userId, spaceId: ctx.space._id, issuedAt: now });
    await keepSweeping(ctx);
    return await ctx.storage.generateUploadUrl();
  },
});

const NOT_YOURS = "That upload isn't yours to share here.";

/**
 * Claims an upload for the caller: it must exist, be theirs, be no larger than the
 * limit, be claimed by nobody yet, and have arrived after an open ticket of theirs
 * for the space.
 */
async function claimUpload(ctx: MutationCtx, userId: Id<"users">, spaceId: Id<"spaces">, storageId: Id<"_storage">) {
  const stored = await ctx.db.system.get("_storage", storageId);
  if (stored === null) fail("noUpload", "That upload is gone. Share the file again.");
  if (!(await uploadedByCaller(ctx, stored))) fail("noUpload", NOT_YOURS);
  if (stored.size > MAX_FILE_BYTES) fail("tooLarge", "That file is over the 50 MB limit.");
  if (await claimedAnywhere(ctx, storageId)) fail("claimed", "That file is already shared.");
  const ticket = (await openTickets(ctx, userId, Date.now())).find(
    (t) => t.spaceId === spaceId && t.issuedAt <= stored._creationTime,
  );
  if (ticket === undefined) fail("noUpload", NOT_YOURS);
  await ctx.db.patch("uploads", ticket._id, { storageId });
}

export const attach = spaceMutation({
  args: {
    storageId: v.id("_storage"),
    kind: v.union(v.literal("image"), v.literal("file")),
    meta: spaceBox,
    blobIv: v.string(),
    parentId: v.optional(v.id("messages")),
  },
  returns: v.id("messages"),
  handler: async (ctx, { storageId, kind, meta, blobIv, parentId }) => {
    await checkSpaceBox(ctx, ctx.space._id, meta, "file description");
    checkBlobIv(blobIv);
    await claimUpload(ctx, ctx.userId, ctx.space._id, storageId);
    const message = await postMessage(ctx, { kind, file: { storageId, meta, blobIv } }, parentId);
    return message._id;
  },
});
