import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { fail, membershipOf } from "./access";
import { companyProfiles, MAX_MEMBERS } from "./members";

// Who is in a space, decided once here. Being in a space always needs being in
// its company as well, so a person removed from a company loses its spaces at once.

/** The space, when the user is in it; null for a space they are not in or that does not exist. */
export async function spaceIfMember(
  ctx: QueryCtx,
  spaceId: Id<"spaces">,
  userId: Id<"users">,
): Promise<Doc<"spaces"> | null> {
  const space = await ctx.db.get(spaceId);
  if (space === null) return null;
  if ((await membershipOf(ctx, space.companyId, userId)) === null) return null;
  if (space.kind === "commons") return space;
  const row = await ctx.db
    .query("spaceMembers")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId).eq("userId", userId))
    .unique();
  return row === null ? null : space;
}

/** Like `spaceIfMember`, but refuses; the same refusal stands for a space that does not exist. */
export async function requireSpaceMember(
  ctx: QueryCtx,
  spaceId: Id<"spaces">,
  userId: Id<"users">,
): Promise<Doc<"spaces">> {
  const space = await spaceIfMember(ctx, spaceId, userId);
  if (space === null) fail("notInSpace", "You are not in that conversation.");
  return space;
}

/** The user ids of everyone in the space (still in its company), at most `MAX_MEMBERS`. */
export async function spaceMemberIds(ctx: QueryCtx, space: Doc<"spaces">): Promise<Id<"users">[]> {
  const people = await companyProfiles(ctx, space.companyId);
  if (space.kind === "commons") return people.map((p) => p.userId);
  const inCompany = new Set(people.map((p) => p.userId));
  const rows = await ctx.db
    .query("spaceMembers")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", space._id))
    .take(MAX_MEMBERS);
  return rows.map((r) => r.userId).filter((id) => inCompany.has(id));
}
