import { v } from "convex/values";
import type { Doc, Id } from "./_generated/dataModel";
import { query, type QueryCtx } from "./_generated/server";
import { currentUserId, fail, memberMutation, memberQuery, membershipOf, userMutation } from "./lib/access";
import { addMember, setActiveCompany } from "./lib/members";
import { role } from "./lib/tables";
import { inviteEmail, newInviteCode } from "./lib/text";
import { normalCode } from "./shared/inviteCodes";

const DAY = 24 * 60 * 60 * 1000;
/** How long an invitation works. */
export const INVITE_LIFETIME = 14 * DAY;
/** Open invitations one company may hold at once. */
const MAX_OPEN = 200;

type Problem = "unknown" | "expired" | "revoked" | "used";

const PROBLEM_TEXT: Record<Problem, string> = {
  unknown: "That invitation link isn't valid. Ask whoever sent it for a new one.",
  expired: "That invitation has expired. Ask for a new one.",
  revoked: "That invitation was withdrawn.",
  used: "That invitation has already been used.",
};

/** Why an invitation can't be used now, or null when it can. */
function problemOf(invite: Doc<"invites">, now: number): Problem | null {
  if (invite.revokedAt !== undefined) return "revoked";
  if (invite.usedAt !== undefined) return "used";
  if (invite.expiresAt !== undefined && invite.expiresAt <= now) return "expired";
  return null;
}

async function byCode(ctx: QueryCtx, raw: string): Promise<Doc<"invites"> | null> {
  const code = normalCode(raw);
  if (code === "" || code.length > 64) return null;
  return await ctx.db
    .query("invites")
    .withIndex("by_code", (q) => q.eq("code", code))
    .unique();
}

/** What the join page shows: public, and only the inviting company's name and tile. */
export const preview = query({
  args: { code: v.string() },
  returns: v.union(
    v.object({
      ok: v.literal(false),
      reason: v.union(v.literal("unknown"), v.literal("expired"), v.literal("revoked"), v.literal("used")),
    }),
    v.object({
      ok: v.literal(true),
      alreadyIn: v.boolean(),
      company: v.object({ _id: v.id("companies"), name: v.string(), mark: v.string() }),
      role,
      forEmail: v.optional(v.string()),
    }),
  ),
  handler: async (ctx, args) => {
    const invite = await byCode(ctx, args.code);
    const company = invite && (await ctx.db.get("companies", invite.companyId));
    if (!invite || !company) return { ok: false as const, reason: "unknown" as const };
    const problem = problemOf(invite, Date.now());
    if (problem) return { ok: false as const, reason: problem };
    const userId = await currentUserId(ctx);
    const alreadyIn = userId !== null && (await membershipOf(ctx, company._id, userId)) !== null;
    return {
      ok: true as const,
      alreadyIn,
      company: { _id: company._id, name: company.name, mark: company.mark },
      role: invite.role,
      ...(invite.email === undefined ? {} : { forEmail: invite.email }),
    };
  },
});

/** Joins the invitation's company and makes it the caller's active one. */
export const accept = userMutation({
  args: { code: v.string() },
  returns: v.id("companies"),
  handler: async (ctx, args) => {
    const invite = await byCode(ctx, args.code);
    if (invite === null || (await ctx.db.get("companies", invite.companyId)) === null) fail("unknown", PROBLEM_TEXT.unknown);
    const companyId = invite.companyId;
    if ((await membershipOf(ctx, companyId, ctx.userId)) !== null) {
      await setActiveCompany(ctx, ctx.userId, companyId);
      return companyId;
    }
    const problem = problemOf(invite, Date.now());
    if (problem) fail(problem, PROBLEM_TEXT[problem]);
    if (invite.email !== undefined) {
      const user = await ctx.db.get("users", ctx.userId);
      if (user?.email?.trim().toLowerCase() !== invite.email) {
        fail("wrongAccount", `This invitation is for ${invite.email} — sign in with that address.`);
      }
      await ctx.db.patch("invites", invite._id, { usedAt: Date.now(), usedBy: ctx.userId });
    }
    await addMember(ctx, companyId, ctx.userId, invite.role);
    await setActiveCompany(ctx, ctx.userId, companyId);
    return companyId;
  },
});

async function openInvites(ctx: QueryCtx, companyId: Id<"companies">) {
  const now = Date.now();
  const all = await ctx.db
    .query("invites")
    .withIndex("by_company", (q) => q.eq("companyId", companyId))
    .order("desc")
    .take(MAX_OPEN * 4);
  return all.filter((invite) => problemOf(invite, now) === null);
}

/** The company's open invitations, newest first (admins only). */
export const list = memberQuery({
  args: {},
  role: "admin",
  returns: v.array(
    v.object({
      _id: v.id("invites"),
      code: v.string(),
      email: v.optional(v.string()),
      role,
      expiresAt: v.optional(v.number()),
    }),
  ),
  outsider: [],
  handler: async (ctx) =>
    (await openInvites(ctx, ctx.companyId)).map((invite) => ({
      _id: invite._id,
      code: invite.code,
      role: invite.role,
      ...(invite.email === undefined ? {} : { email: invite.email }),
      ...(invite.expiresAt === undefined ? {} : { expiresAt: invite.expiresAt }),
    })),
});

/** A link anyone may use, or, with an address, one that works for that person once. */
export const create = memberMutation({
  args: { email: v.optional(v.string()), role: v.optional(role) },
  returns: v.id("invites"),
  role: "admin",
  handler: async (ctx, args) => {
    if ((await openInvites(ctx, ctx.companyId)).length >= MAX_OPEN) {
      fail("tooMany", "There are too many open invitations — revoke some first.");
    }
    const email = args.email === undefined || args.email.trim() === "" ? undefined : inviteEmail(args.email);
    let code = newInviteCode();
    // 80 random bits make a clash practically impossible; check anyway.
    while ((await byCode(ctx, code)) !== null) code = newInviteCode();
    return await ctx.db.insert("invites", {
      companyId: ctx.companyId,
      code,
      role: args.role ?? "member",
      ...(email === undefined ? {} : { email }),
      createdBy: ctx.userId,
      expiresAt: Date.now() + INVITE_LIFETIME,
    });
  },
});

export const revoke = userMutation({
  args: { inviteId: v.id("invites") },
  returns: v.null(),
  handler: async (ctx, args) => {
    const invite = await ctx.db.get("invites", args.inviteId);
    const member = invite && (await membershipOf(ctx, invite.companyId, ctx.userId));
    if (!invite || !member) fail("notFound", "That invitation no longer exists.");
    if (member.role !== "admin") fail("notAdmin", "Only admins can revoke invitations.");
    if (invite.revokedAt === undefined) await ctx.db.patch("invites", invite._id, { revokedAt: Date.now() });
    return null;
  },
});
