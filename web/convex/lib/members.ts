import type { MutationCtx, QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { fail, type Role } from "./access";
import { MAX_NAME } from "../shared/limits";
import { handleBase } from "./text";

// Shared steps of joining and leaving companies.

/** Upper bound on a company's people; keeps every member read bounded. */
export const MAX_MEMBERS = 500;
/** Upper bound on the companies one user belongs to. */
export const MAX_COMPANIES = 100;

export async function companyProfiles(ctx: QueryCtx, companyId: Id<"companies">): Promise<Doc<"profiles">[]> {
  return await ctx.db
    .query("profiles")
    .withIndex("by_company_and_user", (q) => q.eq("companyId", companyId))
    .take(MAX_MEMBERS);
}

export async function adminCount(ctx: QueryCtx, companyId: Id<"companies">): Promise<number> {
  const admins = await ctx.db
    .query("profiles")
    .withIndex("by_company_and_role", (q) => q.eq("companyId", companyId).eq("role", "admin"))
    .take(MAX_MEMBERS);
  return admins.length;
}

/** A handle free in the company: the name's first word, then with 2, 3, ... after it. */
export async function uniqueHandle(
  ctx: QueryCtx,
  companyId: Id<"companies">,
  name: string,
  self?: Id<"profiles">,
): Promise<string> {
  const base = handleBase(name);
  for (let n = 1; n <= MAX_MEMBERS + 1; n++) {
    const candidate = n === 1 ? base : `${base}${n}`;
    const holder = await ctx.db
      .query("profiles")
      .withIndex("by_company_and_handle", (q) => q.eq("companyId", companyId).eq("handle", candidate))
      .first();
    if (holder === null || holder._id === self) return candidate;
  }
  fail("full", "That company is full.");
}

/** The name a new profile starts with: the account's name, else the address before "@". */
export async function accountName(ctx: QueryCtx, userId: Id<"users">): Promise<string> {
  const user = await ctx.db.get("users", userId);
  const name = user?.name?.trim();
  if (name) return name.slice(0, MAX_NAME);
  const local = user?.email?.split("@")[0]?.trim();
  return local ? local.slice(0, MAX_NAME) : "Member";
}

/** Puts a user into a company with a fresh, not yet onboarded profile. */
export async function addMember(
  ctx: MutationCtx,
  companyId: Id<"companies">,
  userId: Id<"users">,
  role: Role,
  dept?: string,
): Promise<Id<"profiles">> {
  const mine = await ctx.db
    .query("profiles")
    .withIndex("by_user", (q) => q.eq("userId", userId))
    .take(MAX_COMPANIES);
  if (mine.length >= MAX_COMPANIES) fail("tooMany", `You can belong to at most ${MAX_COMPANIES} companies.`);
  const people = await companyProfiles(ctx, companyId);
  if (people.length >= MAX_MEMBERS) fail("full", "That company is full.");
  const name = await accountName(ctx, userId);
  return await ctx.db.insert("profiles", {
    companyId,
    userId,
    role,
    name,
    handle: await uniqueHandle(ctx, companyId, name),
    ...(dept === undefined ? {} : { dept }),
    avatarColor: Math.floor(Math.random() * 8),
  });
}

/** Records the company a user last switched to. */
export async function setActiveCompany(ctx: MutationCtx, userId: Id<"users">, companyId: Id<"companies">) {
  const current = await ctx.db
    .query("activeCompanies")
    .withIndex("by_user", (q) => q.eq("userId", userId))
    .unique();
  if (current === null) await ctx.db.insert("activeCompanies", { userId, companyId });
  else if (current.companyId !== companyId) await ctx.db.patch("activeCompanies", current._id, { companyId });
}

/** Closes a company that lost its last member: its invitations go with it. */
export async function closeCompany(ctx: MutationCtx, companyId: Id<"companies">) {
  for (;;) {
    const batch = await ctx.db
      .query("invites")
      .withIndex("by_company", (q) => q.eq("companyId", companyId))
      .take(100);
    for (const invite of batch) await ctx.db.delete("invites", invite._id);
    if (batch.length < 100) break;
  }
  await ctx.db.delete("companies", companyId);
}
