import { v, type GenericValidator, type Infer, type ObjectType, type PropertyValidators } from "convex/values";
import { mutation, query, type MutationCtx, type QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { makeFunctionReference } from "convex/server";
import { fail, membershipOf, requireUserId, tokenIds, userOfToken, type MemberCtx, type TokenIds } from "./access";
import { companyProfiles, MAX_MEMBERS } from "./members";

// Who is in a space, decided once here. Being in a space always needs being in
// its company as well, so a person removed from a company loses its spaces at once.

export type SpaceCtx<Ctx> = MemberCtx<Ctx> & { space: Doc<"spaces"> };

type SpaceAccess = { space: Doc<"spaces">; member: Doc<"profiles"> };

/** `spaceAccess`, with the user's row where deciding it read the row (duets and loops). */
async function accessAndRow(
  ctx: QueryCtx,
  spaceId: Id<"spaces">,
  userId: Id<"users">,
): Promise<(SpaceAccess & { row?: Doc<"spaceMembers"> }) | null> {
  const space = await ctx.db.get("spaces", spaceId);
  if (space === null) return null;
  const member = await membershipOf(ctx, space.companyId, userId);
  if (member === null) return null;
  if (space.kind === "commons") return { space, member };
  const row = await spaceRow(ctx, spaceId, userId);
  return row === null ? null : { space, member, row };
}

/** The space and the user's membership of its company, when the user is in the space. */
export async function spaceAccess(ctx: QueryCtx, spaceId: Id<"spaces">, userId: Id<"users">): Promise<SpaceAccess | null> {
  const found = await accessAndRow(ctx, spaceId, userId);
  return found === null ? null : { space: found.space, member: found.member };
}

/** A token's user, with the space and their membership of its company, when they are in the space. */
export async function spaceAccessOfToken(
  ctx: QueryCtx,
  token: TokenIds,
  spaceId: Id<"spaces">,
): Promise<(SpaceAccess & { userId: Id<"users"> }) | null> {
  const userId = await userOfToken(ctx, token);
  const found = userId === null ? null : await spaceAccess(ctx, spaceId, userId);
  return userId === null || found === null ? null : { userId, ...found };
}

// Read once per caller and space and kept between runs of their live queries (see
// `callers.ts`): a new message changes nothing it reads; a removal changes it at once.
const callerInSpace = makeFunctionReference<"query", TokenIds & { spaceId: Id<"spaces"> }, (SpaceAccess & { userId: Id<"users"> }) | null>(
  "callers:inSpace",
);

/** The user's own row in a space (their marks; in duets and loops also their place). */
export async function spaceRow(ctx: QueryCtx, spaceId: Id<"spaces">, userId: Id<"users">) {
  return await ctx.db
    .query("spaceMembers")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId).eq("userId", userId))
    .unique();
}

/** The space, when the user is in it; null for a space they are not in or that does not exist. */
export async function spaceIfMember(
  ctx: QueryCtx,
  spaceId: Id<"spaces">,
  userId: Id<"users">,
): Promise<Doc<"spaces"> | null> {
  return (await spaceAccess(ctx, spaceId, userId))?.space ?? null;
}

const NOT_IN_SPACE = "You are not in that conversation.";

/** Like `spaceIfMember`, but refuses; the same refusal stands for a space that does not exist. */
export async function requireSpaceMember(
  ctx: QueryCtx,
  spaceId: Id<"spaces">,
  userId: Id<"users">,
): Promise<Doc<"spaces">> {
  const space = await spaceIfMember(ctx, spaceId, userId);
  if (space === null) fail("notInSpace", NOT_IN_SPACE);
  return space;
}

/** The user ids of everyone in the space (still in its company), at most `MAX_MEMBERS`. */
export async function spaceMemberIds(ctx: QueryCtx, space: Doc<"spaces">): Promise<Id<"users">[]> {
  return (await spaceMemberProfiles(ctx, space)).map((p) => p.userId);
}

/**
 * The company profiles of everyone in the space, in the order `spaceMemberIds` gives them.
 * `rows`: the space's rows (`rowsOfSpace`) where the caller read them already.
 */
export async function spaceMemberProfiles(ctx: QueryCtx, space: Doc<"spaces">, rows?: Doc<"spaceMembers">[]): Promise<Doc<"profiles">[]> {
  if (space.kind === "commons") return await companyProfiles(ctx, space.companyId);
  const own = rows ?? (await rowsOfSpace(ctx, space._id));
  // A duet or a small loop looks its few people up one by one: reading the whole company
  // costs hundreds of profiles, and every change to any of them would read it all again.
  if (own.length <= ONE_BY_ONE) {
    const found = [];
    for (const r of own) {
      const p = await membershipOf(ctx, space.companyId, r.userId);
      if (p !== null) found.push(p);
    }
    return found;
  }
  const inCompany = new Map((await companyProfiles(ctx, space.companyId)).map((p) => [p.userId, p]));
  return own.flatMap((r) => inCompany.get(r.userId) ?? []);
}

/** Spaces of at most this many rows look their people up one by one (see spaceMemberProfiles). */
const ONE_BY_ONE = 48;

/** Every row of the space (in a commons, of those who have read there), at most `MAX_MEMBERS`. */
export async function rowsOfSpace(ctx: QueryCtx, spaceId: Id<"spaces">): Promise<Doc<"spaceMembers">[]> {
  return await ctx.db
    .query("spaceMembers")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId))
    .take(MAX_MEMBERS);
}

// A space id often comes from the address bar: any text is taken, and one that
// names no space is answered like a space the caller is not in.
const spaceArg = { spaceId: v.string() };
type WithSpace<A extends PropertyValidators> = A & typeof spaceArg;

/**
 * A live query about one space (`spaceId` is added to the arguments). For a space
 * the caller is not in, or one that does not exist, it answers `outsider`.
 */
export function spaceQuery<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  outsider: Infer<R>;
  handler: (ctx: SpaceCtx<QueryCtx>, args: ObjectType<WithSpace<A>>) => Promise<Infer<R>>;
}) {
  const args = { ...def.args, ...spaceArg } as WithSpace<A>;
  return query({
    args,
    returns: def.returns,
    handler: async (ctx: QueryCtx, a: ObjectType<WithSpace<A>>): Promise<Infer<R>> => {
      const token = await tokenIds(ctx);
      if (token === null) return def.outsider;
      const spaceId = ctx.db.normalizeId("spaces", (a as unknown as { spaceId: string }).spaceId);
      const found = spaceId === null ? null : await ctx.runQuery(callerInSpace, { ...token, spaceId });
      if (found === null) return def.outsider;
      return await def.handler({ ...ctx, ...found, companyId: found.space.companyId }, a);
    },
  });
}

/**
 * A mutation's context: `ownRow` is the caller's row in the space as it stood before the
 * mutation wrote anything, the one the access check read where it read one: every read
 * mark in a duet or loop would otherwise look it up twice.
 */
export type SpaceMutationCtx = SpaceCtx<MutationCtx> & { ownRow: () => Promise<Doc<"spaceMembers"> | null> };

/** A mutation about one space (`spaceId` is added to the arguments), for its members. */
export function spaceMutation<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  handler: (ctx: SpaceMutationCtx, args: ObjectType<WithSpace<A>>) => Promise<Infer<R>>;
}) {
  const args = { ...def.args, ...spaceArg } as WithSpace<A>;
  return mutation({
    args,
    returns: def.returns,
    handler: async (ctx: MutationCtx, a: ObjectType<WithSpace<A>>): Promise<Infer<R>> => {
      const userId = await requireUserId(ctx);
      const spaceId = ctx.db.normalizeId("spaces", (a as unknown as { spaceId: string }).spaceId);
      const found = spaceId === null ? null : await accessAndRow(ctx, spaceId, userId);
      if (found === null) fail("notInSpace", NOT_IN_SPACE);
      const { row, ...access } = found;
      const ownRow = async () => (row !== undefined ? row : await spaceRow(ctx, access.space._id, userId));
      return await def.handler({ ...ctx, userId, ...access, companyId: access.space.companyId, ownRow }, a);
    },
  });
}
