import { v, type Infer } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { membershipOf } from "./access";
import { companyMark } from "./text";
import { spaceBox } from "./conversationTables";
import { FORMER_MEMBER, PRESENCE_WINDOW_MS, UNREAD_COUNTED } from "./spaceRules";

// What one user sees of a space beside its name: the other side of a duet, the
// read mark, unread messages, mentions, the newest message and who is around.
// Every read here goes through an index and is bounded.

// Deleted or own messages are skipped while counting; this bounds how far past them we look.
const UNREAD_SCAN = UNREAD_COUNTED * 2;
const PREVIEW_SCAN = 50;
const MENTION_SCAN = 20;
const PRESENCE_SCAN = 200;

/** Looks up company profiles once per call, however many rows name the same person. */
export function profileCache(ctx: QueryCtx, companyId: Id<"companies">) {
  const seen = new Map<Id<"users">, Promise<Doc<"profiles"> | null>>();
  return (userId: Id<"users">) => {
    let found = seen.get(userId);
    if (found === undefined) {
      found = membershipOf(ctx, companyId, userId);
      seen.set(userId, found);
    }
    return found;
  };
}
export type Profiles = ReturnType<typeof profileCache>;

/**
 * The other person's id in a duet (null when the duet has no one else). Its pair names
 * both while both are in it, so the other's rows, which each of their read marks
 * rewrites, are read only for a duet without one (someone left, or one from before pairs).
 */
export async function duetOtherId(ctx: QueryCtx, space: Doc<"spaces">, userId: Id<"users">) {
  const pair = space.pair?.split("|") as Id<"users">[] | undefined;
  if (pair?.length === 2 && pair.includes(userId)) return pair[0] === userId ? pair[1] : pair[0];
  const rows = await ctx.db
    .query("spaceMembers")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", space._id))
    .take(3);
  return rows.find((r) => r.userId !== userId)?.userId ?? null;
}

/** The name and tile text of a space; a duet shows the other person. */
export function displayOf(space: Doc<"spaces">, other: Doc<"profiles"> | null): { name: string; mark: string } {
  const name = space.kind === "duet" ? (other?.name ?? FORMER_MEMBER) : (space.name ?? "");
  return { name, mark: space.kind === "duet" && other === null ? "?" : companyMark(name) };
}

/**
 * Where the user's unread messages begin: their read mark, else when they came
 * into the space (or the company, for a commons they never opened).
 */
export function readMark(row: Doc<"spaceMembers"> | null, memberSince: number): number {
  return row?.lastReadAt ?? row?._creationTime ?? memberSince;
}

/**
 * A space's newest top-level messages as every member's rail row reads them: when and
 * by whom (and whether deleted), newest first, and the newest one not deleted with
 * what its preview shows. Each member then counts their own unread ones from it.
 */
export const recentV = v.object({
  recent: v.array(v.object({ at: v.number(), by: v.id("users"), gone: v.optional(v.boolean()) })),
  newest: v.union(
    v.null(),
    v.object({
      index: v.number(),
      at: v.number(),
      by: v.id("users"),
      byName: v.string(),
      preview: v.union(v.object({ text: v.string() }), v.object({ enc: spaceBox })),
    }),
  ),
});
export type Recent = Infer<typeof recentV>;

export async function recentOf(ctx: QueryCtx, space: Doc<"spaces">): Promise<Recent> {
  const rows = await ctx.db
    .query("messages")
    .withIndex("by_space_and_parent", (q) => q.eq("spaceId", space._id).eq("parentId", undefined))
    .order("desc")
    .take(Math.max(UNREAD_SCAN, PREVIEW_SCAN));
  const recent = rows.map((m) => ({ at: m._creationTime, by: m.authorId, ...(m.deletedAt === undefined ? {} : { gone: true }) }));
  const index = rows.findIndex((m) => m.deletedAt === undefined);
  if (index < 0) return { recent, newest: null };
  const m = rows[index];
  const author = await membershipOf(ctx, space.companyId, m.authorId);
  const preview =
    m.enc !== undefined ? { enc: m.enc } : { text: m.body ?? (m.kind === "image" ? "Sent a photo" : "Sent a file") };
  return { recent, newest: { index, at: m._creationTime, by: m.authorId, byName: author?.name ?? FORMER_MEMBER, preview } };
}

/**
 * The newest top-level message that is not deleted, and the count of others'
 * messages after the read mark that are not deleted (up to `UNREAD_COUNTED`).
 * One walk from the newest message down: in a space that is all read it stops
 * at the first message it reads.
 */
export function latestAndUnread({ recent, newest }: Recent, userId: Id<"users">, mark: number) {
  let found = false;
  let unread = 0;
  let read = 0;
  for (const m of recent) {
    const isUnread = m.at > mark;
    if (!m.gone) {
      found = true;
      if (isUnread && m.by !== userId) unread++;
    }
    read++;
    const unreadDone = !isUnread || unread >= UNREAD_COUNTED || read >= UNREAD_SCAN;
    if (unreadDone && (found || read >= PREVIEW_SCAN)) break;
  }
  // The walk may stop (past the preview bound) before the first message not deleted.
  return { newest: newest !== null && newest.index < read ? newest : null, unread };
}

/** Whether an unread message by someone else, not deleted, mentions the user. */
export async function mentionedAfter(ctx: QueryCtx, spaceId: Id<"spaces">, userId: Id<"users">, mark: number) {
  const rows = await ctx.db
    .query("mentions")
    .withIndex("by_user_space_and_at", (q) => q.eq("userId", userId).eq("spaceId", spaceId).gt("at", mark))
    .order("desc")
    .take(MENTION_SCAN);
  for (const row of rows) {
    const message = await ctx.db.get("messages", row.messageId);
    if (message !== null && message.deletedAt === undefined && message.authorId !== userId) return true;
  }
  return false;
}

/** Presence rows of people seen within the window before `now`, newest first. */
export async function presentRows(ctx: QueryCtx, spaceId: Id<"spaces">, now: number) {
  return await ctx.db
    .query("presence")
    .withIndex("by_space_and_seen", (q) => q.eq("spaceId", spaceId).gt("lastSeenAt", now - PRESENCE_WINDOW_MS))
    .order("desc")
    .take(PRESENCE_SCAN);
}

/** When the user was last seen in the space, or null. */
export async function lastSeenIn(ctx: QueryCtx, spaceId: Id<"spaces">, userId: Id<"users">) {
  const row = await ctx.db
    .query("presence")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId).eq("userId", userId))
    .unique();
  return row?.lastSeenAt ?? null;
}
