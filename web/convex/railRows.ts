import { v, type Infer } from "convex/values";
import { internalQuery } from "./_generated/server";
import { membershipOf } from "./lib/access";
import { spaceKind } from "./lib/spaceTables";
import { faceOf, personFace } from "./lib/people";
import { displayOf, duetOtherId, mentionedAfter, readMark } from "./lib/spaceRows";
import { MAX_COMMONS, MAX_SPACES } from "./lib/spaceRules";

// Which spaces are on a member's rail, and one member's rail row of one space, less what changes with every message (the
// space's newest messages) and with the clock (who is around). A message into the
// space leaves it as it was, so the rail reads it again only where something of its
// own changed: the read mark (an argument), a mention, the other side of a duet.

export const ownRowV = v.union(
  v.null(),
  v.object({
    kind: spaceKind,
    name: v.string(),
    mark: v.string(),
    createdAt: v.number(),
    mentionsMe: v.boolean(),
    other: v.union(v.null(), v.object({ userId: v.id("users"), face: v.object(personFace) })),
  }),
);
export type OwnRow = Infer<typeof ownRowV>;

/** The member's part of their row; null when the space is gone. The caller checked that it is theirs. */
export const own = internalQuery({
  args: { spaceId: v.id("spaces"), userId: v.id("users"), readMark: v.number() },
  returns: ownRowV,
  handler: async (ctx, { spaceId, userId, readMark }): Promise<OwnRow> => {
    const space = await ctx.db.get("spaces", spaceId);
    if (space === null) return null;
    const otherId = space.kind === "duet" ? await duetOtherId(ctx, space, userId) : null;
    const other = otherId === null ? null : await membershipOf(ctx, space.companyId, otherId);
    return {
      kind: space.kind,
      ...displayOf(space, other),
      createdAt: space._creationTime,
      mentionsMe: await mentionedAfter(ctx, spaceId, userId, readMark),
      other: other === null ? null : { userId: other.userId, face: await faceOf(ctx, other) },
    };
  },
});

export const railSpaceV = v.object({ spaceId: v.id("spaces"), mark: v.number(), commons: v.boolean() });
export type RailSpace = Infer<typeof railSpaceV>;

/**
 * The member's spaces in one company with their read marks: their duets and loops,
 * and every commons. The caller checked that the member is in the company (since
 * `memberSince`). A message leaves it as it was.
 */
export const spaces = internalQuery({
  args: { userId: v.id("users"), companyId: v.id("companies"), memberSince: v.number() },
  returns: v.array(railSpaceV),
  handler: async (ctx, { userId, companyId, memberSince }): Promise<RailSpace[]> => {
    const rows = await ctx.db
      .query("spaceMembers")
      .withIndex("by_user_and_company", (q) => q.eq("userId", userId).eq("companyId", companyId))
      .take(MAX_SPACES);
    const own = new Map(rows.map((r) => [r.spaceId, r]));
    const commons = await ctx.db
      .query("spaces")
      .withIndex("by_company_and_kind", (q) => q.eq("companyId", companyId).eq("kind", "commons"))
      .take(MAX_COMMONS);
    const listed = new Set(commons.map((space) => space._id));
    return [
      ...rows.filter((row) => !listed.has(row.spaceId)).map((row) => ({ spaceId: row.spaceId, mark: readMark(row, memberSince), commons: false })),
      ...commons.map((space) => ({ spaceId: space._id, mark: readMark(own.get(space._id) ?? null, memberSince), commons: true })),
    ];
  },
});
