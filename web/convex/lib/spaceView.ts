import { v } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { spaceBox } from "./conversationTables";
import { FORMER_FACE, faceOf, personFace } from "./people";
import { spaceKind } from "./spaceTables";
import { spaceMemberIds, type SpaceCtx } from "./spaceAccess";
import { displayOf, presentRows, profileCache, type Profiles } from "./spaceRows";

// One space as its open conversation page sees it: who is here and typing, the
// read marks, and what is on the table.

const face = v.object(personFace);

export const spaceViewV = v.object({
  kind: spaceKind,
  name: v.string(),
  mark: v.string(),
  purpose: v.optional(v.string()),
  memberCount: v.number(),
  lastReadAt: v.number(),
  here: v.array(v.object({ ...personFace, userId: v.id("users") })),
  other: v.optional(v.object({ ...personFace, here: v.boolean(), dept: v.optional(v.string()) })),
  typing: v.array(v.object({ ...personFace, until: v.number() })),
  readers: v.array(v.object({ ...personFace, userId: v.id("users"), lastReadAt: v.number() })),
  onTheTable: v.union(
    v.null(),
    v.object({
      text: v.string(),
      enc: v.union(spaceBox, v.null()),
      messageId: v.optional(v.id("messages")),
      setAt: v.number(),
      setBy: face,
      mine: v.boolean(),
    }),
  ),
});

/** The message on the table, unless it has been deleted since. */
async function tableOf(ctx: SpaceCtx<QueryCtx>, profiles: Profiles) {
  const entry = ctx.space.onTheTable;
  if (entry === undefined) return null;
  const message = await ctx.db.get(entry.messageId);
  if (message === null || message.deletedAt !== undefined) return null;
  const setter = await profiles(entry.setBy);
  return {
    text: message.enc === undefined ? (message.body ?? "") : "",
    enc: message.enc ?? null,
    messageId: entry.messageId,
    setAt: entry.setAt,
    setBy: setter === null ? FORMER_FACE : await faceOf(ctx, setter),
    mine: entry.setBy === ctx.userId,
  };
}

/** Every other member's read mark in the space. */
async function readersOf(ctx: SpaceCtx<QueryCtx>, ids: Id<"users">[], profiles: Profiles) {
  const readers = [];
  for (const userId of ids) {
    if (userId === ctx.userId) continue;
    const row = await ctx.db
      .query("spaceMembers")
      .withIndex("by_space_and_user", (q) => q.eq("spaceId", ctx.space._id).eq("userId", userId))
      .unique();
    const p = await profiles(userId);
    if (row?.lastReadAt === undefined || p === null) continue;
    readers.push({ ...(await faceOf(ctx, p)), userId, lastReadAt: row.lastReadAt });
  }
  return readers;
}

export async function spaceViewOf(ctx: SpaceCtx<QueryCtx>, ownRow: Doc<"spaceMembers"> | null) {
  const { space } = ctx;
  const now = Date.now();
  const profiles = profileCache(ctx, space.companyId);
  const ids = await spaceMemberIds(ctx, space);

  const here = [];
  const typing = [];
  for (const p of await presentRows(ctx, space._id, now)) {
    if (p.userId === ctx.userId) continue;
    const who = await profiles(p.userId);
    if (who === null) continue;
    const f = await faceOf(ctx, who);
    here.push({ ...f, userId: p.userId });
    if (p.typingUntil !== undefined && p.typingUntil > now) typing.push({ ...f, until: p.typingUntil });
  }

  const otherId = space.kind === "duet" ? (ids.find((id) => id !== ctx.userId) ?? null) : null;
  const other = otherId === null ? null : await profiles(otherId);
  return {
    kind: space.kind,
    ...displayOf(space, other),
    ...(space.purpose === undefined ? {} : { purpose: space.purpose }),
    memberCount: ids.length,
    lastReadAt: ownRow?.lastReadAt ?? 0,
    here,
    ...(other === null
      ? {}
      : {
          other: {
            ...(await faceOf(ctx, other)),
            here: here.some((h) => h.userId === other.userId),
            ...(other.dept === undefined ? {} : { dept: other.dept }),
          },
        }),
    typing,
    readers: await readersOf(ctx, ids, profiles),
    onTheTable: await tableOf(ctx, profiles),
  };
}
