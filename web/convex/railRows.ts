import { v, type Infer } from "convex/values";
import { internalQuery } from "./_generated/server";
import { membershipOf } from "./lib/access";
import { spaceKind } from "./lib/spaceTables";
import { faceOf, personFace } from "./lib/people";
import { displayOf, duetOtherId, mentionedAfter } from "./lib/spaceRows";

// One member's rail row of one space, less what changes with every message (the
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
    const otherId = space.kind === "duet" ? await duetOtherId(ctx, spaceId, userId) : null;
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
