import { ConvexError, v, type GenericValidator, type Infer, type ObjectType, type PropertyValidators } from "convex/values";
import { makeFunctionReference } from "convex/server";
import { mutation, query, type MutationCtx, type QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";

// Who the caller is and what they may touch, decided once here. Handlers built
// with these builders get the checked user (and membership) on their ctx, and
// never take a user id argument for authorization.

export type Role = "admin" | "member";

/** Throw an expected failure: `data.code` for code, the sentence as the message for people. */
export function fail(code: string, message: string): never {
  const error = new ConvexError({ code, message });
  error.message = message;
  throw error;
}

/** The user and session ids the caller's token names, not checked yet; null when signed out. */
export type TokenIds = { user: string; session: string | null };

export async function tokenIds(ctx: QueryCtx): Promise<TokenIds | null> {
  const identity = await ctx.auth.getUserIdentity();
  if (identity === null) return null;
  const [user, session] = identity.subject.split("|");
  return { user: user ?? "", session: session ?? null };
}

/**
 * The user a token names, or null. Both the user and the session must still
 * exist, so a signed-out session stops answering at once.
 */
export async function userOfToken(ctx: QueryCtx, { user, session }: TokenIds): Promise<Id<"users"> | null> {
  const userId = ctx.db.normalizeId("users", user);
  if (userId === null || (await ctx.db.get("users", userId)) === null) return null;
  if (session !== null) {
    const sessionId = ctx.db.normalizeId("authSessions", session);
    if (sessionId === null || (await ctx.db.get("authSessions", sessionId)) === null) return null;
  }
  return userId;
}

/** The signed-in user, or null. */
export async function currentUserId(ctx: QueryCtx): Promise<Id<"users"> | null> {
  const token = await tokenIds(ctx);
  return token === null ? null : await userOfToken(ctx, token);
}

/** The auth session the caller's token names, or null (no token, or one without a session). */
export async function currentSessionId(ctx: QueryCtx): Promise<Id<"authSessions"> | null> {
  const identity = await ctx.auth.getUserIdentity();
  const rawSession = identity?.subject.split("|")[1];
  return rawSession === undefined ? null : ctx.db.normalizeId("authSessions", rawSession);
}

export async function requireUserId(ctx: QueryCtx): Promise<Id<"users">> {
  const userId = await currentUserId(ctx);
  if (userId === null) fail("signedOut", "Sign in first.");
  return userId;
}

/** The user's profile (membership) in a company, or null when they are not in it. */
export async function membershipOf(
  ctx: QueryCtx,
  companyId: Id<"companies">,
  userId: Id<"users">,
): Promise<Doc<"profiles"> | null> {
  return await ctx.db
    .query("profiles")
    .withIndex("by_company_and_user", (q) => q.eq("companyId", companyId).eq("userId", userId))
    .unique();
}

/**
 * The caller's membership, checked for a role. A non-member learns nothing: the
 * same refusal stands for an unknown company and for someone else's.
 */
export async function requireMember(
  ctx: QueryCtx,
  companyId: Id<"companies">,
  userId: Id<"users">,
  role?: Role,
): Promise<Doc<"profiles">> {
  const member = await membershipOf(ctx, companyId, userId);
  if (member === null) fail("notMember", "You are not a member of that company.");
  if (role === "admin" && member.role !== "admin") fail("notAdmin", "Only admins can do that.");
  return member;
}

/** A token's user and their membership of a company; null when either is gone. */
export async function companyAccessOf(
  ctx: QueryCtx,
  token: TokenIds,
  companyId: Id<"companies">,
): Promise<{ userId: Id<"users">; member: Doc<"profiles"> } | null> {
  const userId = await userOfToken(ctx, token);
  const member = userId === null ? null : await membershipOf(ctx, companyId, userId);
  return userId === null || member === null ? null : { userId, member };
}

// Whether a caller is in a company is read once per caller and kept between runs of
// their live queries (see `callers.ts`): a new message into a space changes nothing
// it reads, and a removal or a sign-out changes it at once.
const callerInCompany = makeFunctionReference<
  "query",
  TokenIds & { companyId: Id<"companies"> },
  { userId: Id<"users">; member: Doc<"profiles"> } | null
>("callers:inCompany");

export type UserCtx<Ctx> = Ctx & { userId: Id<"users"> };
export type MemberCtx<Ctx> = UserCtx<Ctx> & { member: Doc<"profiles">; companyId: Id<"companies"> };

const companyArg = { companyId: v.id("companies") };
type WithCompany<A extends PropertyValidators> = A & typeof companyArg;

/** A query for the signed-in user; signed out it answers `signedOut` instead of throwing. */
export function userQuery<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  signedOut: Infer<R>;
  handler: (ctx: UserCtx<QueryCtx>, args: ObjectType<A>) => Promise<Infer<R>>;
}) {
  return query({
    args: def.args,
    returns: def.returns,
    handler: async (ctx: QueryCtx, args: ObjectType<A>): Promise<Infer<R>> => {
      const userId = await currentUserId(ctx);
      if (userId === null) return def.signedOut;
      return await def.handler({ ...ctx, userId }, args);
    },
  });
}

/** A mutation for the signed-in user; signed out it is refused. */
export function userMutation<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  handler: (ctx: UserCtx<MutationCtx>, args: ObjectType<A>) => Promise<Infer<R>>;
}) {
  return mutation({
    args: def.args,
    returns: def.returns,
    handler: async (ctx: MutationCtx, args: ObjectType<A>): Promise<Infer<R>> => {
      const userId = await requireUserId(ctx);
      return await def.handler({ ...ctx, userId }, args);
    },
  });
}

/**
 * A live query about one company (`companyId` is added to the arguments). It
 * never throws for a company the caller is not in: it answers `outsider`
 * (null or an empty list), which also hides whether the company exists.
 */
export function memberQuery<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  outsider: Infer<R>;
  role?: Role;
  handler: (ctx: MemberCtx<QueryCtx>, args: ObjectType<WithCompany<A>>) => Promise<Infer<R>>;
}) {
  const args = { ...def.args, ...companyArg } as WithCompany<A>;
  return query({
    args,
    returns: def.returns,
    handler: async (ctx: QueryCtx, a: ObjectType<WithCompany<A>>): Promise<Infer<R>> => {
      const token = await tokenIds(ctx);
      if (token === null) return def.outsider;
      const companyId = (a as unknown as { companyId: Id<"companies"> }).companyId;
      const found = await ctx.runQuery(callerInCompany, { ...token, companyId });
      if (found === null || (def.role === "admin" && found.member.role !== "admin")) return def.outsider;
      return await def.handler({ ...ctx, userId: found.userId, member: found.member, companyId }, a);
    },
  });
}

/** A mutation about one company (`companyId` is added to the arguments), for members or admins. */
export function memberMutation<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  role?: Role;
  handler: (ctx: MemberCtx<MutationCtx>, args: ObjectType<WithCompany<A>>) => Promise<Infer<R>>;
}) {
  const args = { ...def.args, ...companyArg } as WithCompany<A>;
  return mutation({
    args,
    returns: def.returns,
    handler: async (ctx: MutationCtx, a: ObjectType<WithCompany<A>>): Promise<Infer<R>> => {
      const userId = await requireUserId(ctx);
      const companyId = (a as unknown as { companyId: Id<"companies"> }).companyId;
      const member = await requireMember(ctx, companyId, userId, def.role);
      return await def.handler({ ...ctx, userId, member, companyId }, a);
    },
  });
}
