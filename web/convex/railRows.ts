import { v, type Infer } from "convex/values";
import { internal } from "./_generated/api";
import { internalQuery } from "./_generated/server";
import type { Id } from "./_generated/dataModel";
import { membershipOf } from "./lib/access";
import { spaceKind } from "./lib/spaceTables";
import { spaceBox } from "./lib/conversationTables";
import { faceOf, personFace } from "./lib/people";
import { displayOf, duetOtherId, latestAndUnread, mentionedAfter, readMark, type Recent } from "./lib/spaceRows";
import { othersHere, type Presence } from "./lib/spaceView";
import { MAX_COMMONS, MAX_SPACES } from "./lib/spaceRules";
import { fixedReference } from "./lib/references";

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

const preview = v.union(
  v.null(),
  v.object({ who: v.string(), text: v.string() }),
  v.object({ who: v.string(), enc: spaceBox }),
);

export const spaceRowV = v.object({
  _id: v.id("spaces"),
  kind: spaceKind,
  name: v.string(),
  mark: v.string(),
  unread: v.number(),
  mentionsMe: v.boolean(),
  hereNow: v.number(),
  typing: v.array(v.object({ name: v.string(), until: v.number() })),
  preview,
  other: v.optional(v.object({ ...personFace, here: v.boolean() })),
});
export type SpaceRow = Infer<typeof spaceRowV>;

// A whole row, less the clock: `typing` holds everyone who set a typing mark, however
// long ago, and the rail leaves out those whose mark has run out when it runs.
export const railRowV = v.union(v.null(), v.object({ activity: v.number(), row: spaceRowV }));
export type RailRow = Infer<typeof railRowV>;

const ownPart = fixedReference(internal.railRows.own);
const recentPart = fixedReference(internal.spaces.recent);
const presencePart = fixedReference(internal.spaces.presence);

/** The rail's preview of a space's newest message: "You" for the member's own. */
function previewOf(newest: Recent["newest"], userId: Id<"users">) {
  if (newest === null) return null;
  return { who: newest.by === userId ? "You" : newest.byName, ...newest.preview };
}

/**
 * One member's rail row of one space at one read mark, made of the parts above: a
 * message into another space leaves it as it was. Null for a space gone, or a
 * commons past those the company lists. The caller checked that it is theirs.
 */
export const row = internalQuery({
  args: { spaceId: v.id("spaces"), userId: v.id("users"), readMark: v.number(), commons: v.boolean() },
  returns: railRowV,
  handler: async (ctx, { spaceId, userId, readMark, commons }): Promise<RailRow> => {
    const own: OwnRow = await ctx.runQuery(ownPart, { spaceId, userId, readMark });
    if (own === null || (own.kind === "commons" && !commons)) return null;
    const recent: Recent = await ctx.runQuery(recentPart, { spaceId });
    const { newest, unread } = latestAndUnread(recent, userId, readMark);
    const present: Presence = othersHere(await ctx.runQuery(presencePart, { spaceId }), userId);
    const typing = present.flatMap((p) => (p.typingUntil === undefined ? [] : [{ name: p.face.name, until: p.typingUntil }]));
    const { other } = own;
    return {
      activity: newest?.at ?? own.createdAt,
      row: {
        _id: spaceId,
        kind: own.kind,
        name: own.name,
        mark: own.mark,
        unread,
        mentionsMe: own.mentionsMe,
        hereNow: present.length,
        typing,
        preview: previewOf(newest, userId),
        ...(other === null ? {} : { other: { ...other.face, here: present.some((p) => p.userId === other.userId) } }),
      },
    };
  },
});
