import { v } from "convex/values";
import { fail, memberMutation, memberQuery, membershipOf, userMutation, userQuery } from "./lib/access";
import { faceFields, photoField, role } from "./lib/tables";
import type { QueryCtx } from "./_generated/server";
import type { Id } from "./_generated/dataModel";
import { addMember, adminCount, closeCompany, companyProfiles, MAX_COMPANIES, setActiveCompany } from "./lib/members";
import { companyMark, optionalDept, requiredName } from "./lib/text";
import { byName, personOf } from "./lib/people";
import { removeFromCompany } from "./lib/departure";

const EMPTY_COMPANY = "Give the company a name.";

const company = v.object({ _id: v.id("companies"), name: v.string(), mark: v.string(), role });

/** The caller's companies (in the order they joined) and the one they last used. */
export const mine = userQuery({
  args: {},
  returns: v.object({ companies: v.array(company), activeId: v.union(v.id("companies"), v.null()) }),
  signedOut: { companies: [], activeId: null },
  handler: async (ctx) => {
    const profiles = await ctx.db
      .query("profiles")
      .withIndex("by_user", (q) => q.eq("userId", ctx.userId))
      .take(MAX_COMPANIES);
    const companies = [];
    for (const p of profiles) {
      const c = await ctx.db.get("companies", p.companyId);
      if (c !== null) companies.push({ _id: c._id, name: c.name, mark: c.mark, role: p.role });
    }
    const active = await ctx.db
      .query("activeCompanies")
      .withIndex("by_user", (q) => q.eq("userId", ctx.userId))
      .unique();
    const listed = companies.find((c) => c._id === active?.companyId);
    return { companies, activeId: listed?._id ?? companies[0]?._id ?? null };
  },
});

/** Remembers the company the caller switched to. */
export const touch = memberMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    await setActiveCompany(ctx, ctx.userId, ctx.companyId);
    return null;
  },
});

export const get = memberQuery({
  args: {},
  returns: v.union(
    v.object({ name: v.string(), memberCount: v.number(), adminCount: v.number(), myRole: role }),
    v.null(),
  ),
  outsider: null,
  handler: async (ctx) => {
    const c = await ctx.db.get("companies", ctx.companyId);
    if (c === null) return null;
    const people = await companyProfiles(ctx, ctx.companyId);
    return {
      name: c.name,
      memberCount: people.length,
      adminCount: people.filter((p) => p.role === "admin").length,
      myRole: ctx.member.role,
    };
  },
});

/** Starts a company; the caller becomes its admin and it becomes their active one. */
export const create = userMutation({
  args: { name: v.string(), dept: v.optional(v.string()) },
  returns: v.id("companies"),
  handler: async (ctx, args) => {
    const name = requiredName(args.name, "company name", EMPTY_COMPANY);
    const dept = optionalDept(args.dept);
    const companyId = await ctx.db.insert("companies", { name, mark: companyMark(name), createdBy: ctx.userId });
    await addMember(ctx, companyId, ctx.userId, "admin", dept);
    await setActiveCompany(ctx, ctx.userId, companyId);
    return companyId;
  },
});

const member = v.object({
  userId: v.id("users"),
  ...faceFields,
  ...photoField,
  role,
  isMe: v.boolean(),
});

/** The company's people, by name. */
export const members = memberQuery({
  args: {},
  returns: v.array(member),
  outsider: [],
  handler: async (ctx) => {
    const people = await companyProfiles(ctx, ctx.companyId);
    const rows = [];
    for (const p of people) rows.push({ ...(await personOf(ctx, p)), role: p.role, isMe: p.userId === ctx.userId });
    return rows.sort(byName);
  },
});

export const rename = memberMutation({
  args: { name: v.string() },
  returns: v.null(),
  role: "admin",
  handler: async (ctx, args) => {
    const name = requiredName(args.name, "company name", EMPTY_COMPANY);
    await ctx.db.patch("companies", ctx.companyId, { name, mark: companyMark(name) });
    return null;
  },
});

const LAST_ADMIN = "A company needs an admin — make someone else an admin first.";

export const setRole = memberMutation({
  args: { userId: v.id("users"), role },
  returns: v.null(),
  role: "admin",
  handler: async (ctx, args) => {
    const target = await requireTarget(ctx, ctx.companyId, args.userId);
    if (target.role === args.role) return null;
    if (target.role === "admin" && (await adminCount(ctx, ctx.companyId)) <= 1) fail("lastAdmin", LAST_ADMIN);
    await ctx.db.patch("profiles", target._id, { role: args.role });
    return null;
  },
});

/**
 * Removes someone (admins only), or with the caller's own id, leaves: out of every
 * conversation there, with their keys. The last admin cannot go while others
 * stay; the last person leaving closes the company.
 */
export const removeMember = memberMutation({
  args: { userId: v.id("users") },
  returns: v.null(),
  handler: async (ctx, args) => {
    const leaving = args.userId === ctx.userId;
    if (!leaving && ctx.member.role !== "admin") fail("notAdmin", "Only admins can remove people.");
    const target = leaving ? ctx.member : await requireTarget(ctx, ctx.companyId, args.userId);
    if (target.role === "admin" && (await adminCount(ctx, ctx.companyId)) <= 1) {
      const people = await companyProfiles(ctx, ctx.companyId);
      if (people.length > 1) fail("lastAdmin", "You're the only admin — make someone else an admin before you leave.");
      await removeFromCompany(ctx, target);
      await closeCompany(ctx, ctx.companyId);
      return null;
    }
    await removeFromCompany(ctx, target);
    return null;
  },
});

async function requireTarget(ctx: QueryCtx, companyId: Id<"companies">, userId: Id<"users">) {
  const target = await membershipOf(ctx, companyId, userId);
  if (target === null) fail("notFound", "That person isn't in this company.");
  return target;
}
