import { v } from "convex/values";
import { fail, memberMutation, memberQuery } from "./lib/access";
import { uniqueHandle } from "./lib/members";
import { photoUrl } from "./lib/photos";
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
    await ctx.db.patch(ctx.member._id, { name, dept, handle, shape: args.shape, onboardedAt: Date.now() });
    return null;
  },
});
