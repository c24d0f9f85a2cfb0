import { v } from "convex/values";
import { fail, memberMutation, memberQuery } from "./lib/access";
import { uniqueHandle } from "./lib/members";
import { claimPhoto, dropPhoto, issuePhotoTicket, photoUrl } from "./lib/photos";
import { checkedPreferences } from "./lib/preferenceRules";
import { keepSweeping } from "./storageSweep";
import type { Doc } from "./_generated/dataModel";
import { faceFields, photoField, preferenceFields, role } from "./lib/tables";
import { SHAPES } from "./shared/preferences";
import { optionalDept, requiredName } from "./lib/text";

const profile = v.object({
  _id: v.id("profiles"),
  _creationTime: v.number(),
  companyId: v.id("companies"),
  userId: v.id("users"),
  ...faceFields,
  ...photoField,
  role,
  onboardedAt: v.optional(v.number()),
  ...preferenceFields,
});

/** The caller's profile in a company; null for a company they are not in. */
export const me = memberQuery({
  args: {},
  returns: v.union(profile, v.null()),
  outsider: null,
  handler: async (ctx) => {
    const { photoId, ...rest } = ctx.member;
    return { ...rest, photo: await photoUrl(ctx, photoId) };
  },
});

/** Finishes onboarding: the name and department people see, and the bubble shape. */
export const completeOnboarding = memberMutation({
  args: { name: v.string(), dept: v.string(), shape: v.string() },
  returns: v.null(),
  handler: async (ctx, args) => {
    const name = requiredName(args.name, "name", "Tell people your name.");
    const dept = optionalDept(args.dept);
    if (!(SHAPES as readonly string[]).includes(args.shape)) fail("badShape", "Pick one of the message shapes.");
    const handle = name === ctx.member.name ? ctx.member.handle : await uniqueHandle(ctx, ctx.companyId, name, ctx.member._id);
    await ctx.db.patch("profiles", ctx.member._id, { name, dept, handle, shape: args.shape, onboardedAt: Date.now() });
    return null;
  },
});

const settingsArgs = {
  textSize: v.optional(v.number()),
  shape: v.optional(v.string()),
  reactionFx: v.optional(v.string()),
  notifySound: v.optional(v.string()),
  tapSound: v.optional(v.boolean()),
  name: v.optional(v.string()),
  dept: v.optional(v.string()),
};

/**
 * Changes the caller's preferences, name or department in one company. Each
 * value must come from its set; a new name brings a handle of its own.
 */
export const updateSettings = memberMutation({
  args: settingsArgs,
  returns: v.null(),
  handler: async (ctx, { companyId: _companyId, name, dept, ...preferences }) => {
    const patch: Partial<Doc<"profiles">> = checkedPreferences(preferences);
    if (name !== undefined) {
      patch.name = requiredName(name, "name", "Tell people your name.");
      if (patch.name !== ctx.member.name) patch.handle = await uniqueHandle(ctx, ctx.companyId, patch.name, ctx.member._id);
    }
    // An empty department clears it (a patch with undefined removes the field).
    if (dept !== undefined) patch.dept = optionalDept(dept);
    if (Object.keys(patch).length === 0) fail("nothing", "Nothing to change.");
    await ctx.db.patch("profiles", ctx.member._id, patch);
    return null;
  },
});

/** An address to upload one profile photo to, good for a few minutes. */
export const photoUploadUrl = memberMutation({
  args: {},
  returns: v.string(),
  handler: async (ctx) => {
    await issuePhotoTicket(ctx, ctx.member._id);
    await keepSweeping(ctx);
    return await ctx.storage.generateUploadUrl();
  },
});

/** Attaches an uploaded photo to the caller's profile, or removes it (no `storageId`); the old file goes. */
export const setPhoto = memberMutation({
  args: { storageId: v.optional(v.union(v.id("_storage"), v.null())) },
  returns: v.null(),
  handler: async (ctx, { storageId }) => {
    const old = ctx.member.photoId;
    if (storageId != null && storageId === old) return null;
    if (storageId != null) await claimPhoto(ctx, ctx.member, storageId);
    await ctx.db.patch("profiles", ctx.member._id, { photoId: storageId ?? undefined });
    await dropPhoto(ctx, old);
    return null;
  },
});
