import { v, type Infer } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { spaceBox } from "./conversationTables";
import { FORMER_FACE, faceOf, personFace } from "./people";
import { spaceKind } from "./spaceTables";
import { rowsOfSpace, spaceMemberProfiles, type SpaceCtx } from "./spaceAccess";
import { displayOf, presentRows, profileCache, type Profiles } from "./spaceRows";
import { marksSeenByOthers, type Marks } from "./publishedMarks";

// One space as its open conversation page sees it: who is here and typing, the
// read marks, and what is on the table.

const face = v.object(personFace);
const readers = v.array(v.object({ ...personFace, userId: v.id("users"), lastReadAt: v.number() }));
const table = {
  text: v.string(),
  enc: v.union(spaceBox, v.null()),
  messageId: v.optional(v.id("messages")),
  setAt: v.number(),
  setBy: face,
};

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
  readers,
  onTheTable: v.union(v.null(), v.object({ ...table, mine: v.boolean() })),
});

/**
 * A space as every member sees it: its people, everyone's read mark
 * and what is on the table. Each member's page takes it and adds their own view.
 */
export const spaceCommonV = v.object({
  memberIds: v.array(v.id("users")),
  readers,
  table: v.union(v.null(), v.object({ ...table, setById: v.id("users") })),
});
export type SpaceCommon = Infer<typeof spaceCommonV>;

/** The message on the table, unless it has been deleted since. */
async function tableOf(ctx: QueryCtx, space: Doc<"spaces">, profiles: Profiles): Promise<SpaceCommon["table"]> {
  const entry = space.onTheTable;
  if (entry === undefined) return null;
  const message = await ctx.db.get("messages", entry.messageId);
  if (message === null || message.deletedAt !== undefined) return null;
  const setter = await profiles(entry.setBy);
  return {
    text: message.enc === undefined ? (message.body ?? "") : "",
    enc: message.enc ?? null,
    messageId: entry.messageId,
    setAt: entry.setAt,
    setBy: setter === null ? FORMER_FACE : await faceOf(ctx, setter),
    setById: entry.setBy,
  };
}

/** Everyone's read mark in the space that has one, in the members' order. */
async function readersOf(ctx: QueryCtx, marks: Marks, members: Doc<"profiles">[]) {
  const readers = [];
  for (const p of members) {
    const lastReadAt = marks.get(p.userId);
    if (lastReadAt !== undefined) readers.push({ ...(await faceOf(ctx, p)), userId: p.userId, lastReadAt });
  }
  return readers;
}

/** What every member of the space sees alike. */
export async function spaceCommonOf(ctx: QueryCtx, space: Doc<"spaces">): Promise<SpaceCommon> {
  // Who is in a duet or loop and their marks come from one read of the rows; the commons
  // holds the company, and reads the rows only where it shows marks from them.
  const rows = space.kind === "commons" ? undefined : await rowsOfSpace(ctx, space._id);
  const members = await spaceMemberProfiles(ctx, space, rows);
  const marks = await marksSeenByOthers(ctx, space, rows?.length ?? members.length, rows);
  return {
    memberIds: members.map((p) => p.userId),
    readers: await readersOf(ctx, marks, members),
    table: await tableOf(ctx, space, profileCache(ctx, space.companyId)),
  };
}

/**
 * Who is in the space now, and who of them types until when: the same for every member.
 * It leaves out when each was last seen, so that a heartbeat of someone already here
 * changes nothing its readers show; the expiry job writes the row of someone whose
 * window ran out, which computes it again without them. `here` is in the shape each
 * page shows, so that every page hands on this one list rather than a copy of its own.
 */
const hereV = v.array(v.object({ ...personFace, userId: v.id("users") }));
export const presenceV = v.object({
  here: hereV,
  typing: v.array(v.object({ userId: v.id("users"), face, until: v.number() })),
});
export type Presence = Infer<typeof presenceV>;

export async function presenceOf(ctx: QueryCtx, space: Doc<"spaces">): Promise<Presence> {
  const profiles = profileCache(ctx, space.companyId);
  const here = [];
  const typing = [];
  // In order of arrival, which heartbeats leave alone.
  const rows = (await presentRows(ctx, space._id, Date.now())).sort((a, b) => a._creationTime - b._creationTime);
  for (const p of rows) {
    const who = await profiles(p.userId);
    if (who === null) continue;
    const face = await faceOf(ctx, who);
    here.push({ ...face, userId: p.userId });
    if (p.typingUntil !== undefined) typing.push({ userId: p.userId, face, until: p.typingUntil });
  }
  return { here, typing };
}

/** Those typing now other than the caller. */
export function othersTyping({ typing }: Presence, userId: Id<"users">, now: number) {
  return typing.filter((t) => t.userId !== userId && t.until > now);
}

/**
 * Who is here, by id, once per list: every member's rail asks of the same shared (frozen)
 * list of a big space whether they are among its hundreds.
 */
const hereIds = new WeakMap<Presence["here"], Set<Id<"users">>>();

/** Whether `userId` is among those here. */
export function isHere(here: Presence["here"], userId: Id<"users">) {
  // A short list is read faster than a set is made of it; one that may still change is read.
  if (here.length <= 8 || !Object.isFrozen(here)) return here.some((h) => h.userId === userId);
  let ids = hereIds.get(here);
  if (ids === undefined) hereIds.set(here, (ids = new Set(here.map((h) => h.userId))));
  return ids.has(userId);
}

/** How many are here other than the caller. */
export function othersHereCount({ here }: Presence, userId: Id<"users">) {
  return isHere(here, userId) ? here.length - 1 : here.length;
}

/**
 * The list less its `at`th item, keeping the others in order: every holder of a big
 * space makes one whenever a read mark moves, so it is one array filled by index
 * (spreading slices of the shared list costs several times as much).
 */
function allBut<T>(list: readonly T[], at: number): T[] {
  const out = new Array<T>(list.length - 1);
  for (let i = 0; i < at; i++) out[i] = list[i];
  for (let i = at + 1; i < list.length; i++) out[i - 1] = list[i];
  return out;
}

/**
 * The space as the caller sees it: the shared parts, the others' marks, and a duet's other side.
 * The caller's own mark is theirs among the shared marks, not their row: in a big space the
 * page then runs again once per copy of the marks rather than on each of their own marks. The
 * page opens its window of what is new from it when it opens and after a long absence, both
 * well past a copy's lag; the rail reads the row and so moves at once.
 */
export async function spaceViewOf(ctx: SpaceCtx<QueryCtx>, common: SpaceCommon, present: Presence) {
  const { space } = ctx;
  const now = Date.now();
  const profiles = profileCache(ctx, space.companyId);
  // The viewer is one of the members here, as the details page counts them (the shared list as it is); only others type.
  const { here } = present;
  const typing = othersTyping(present, ctx.userId, now).map((t) => ({ ...t.face, until: t.until }));
  const ids = common.memberIds;
  const otherId = space.kind === "duet" ? (ids.find((id) => id !== ctx.userId) ?? null) : null;
  const other = otherId === null ? null : await profiles(otherId);
  const { table } = common;
  const { readers } = common;
  const mine = readers.findIndex((r) => r.userId === ctx.userId);
  return {
    kind: space.kind,
    ...displayOf(space, other),
    ...(space.purpose === undefined ? {} : { purpose: space.purpose }),
    memberCount: ids.length,
    lastReadAt: mine < 0 ? 0 : readers[mine].lastReadAt,
    here,
    ...(other === null
      ? {}
      : {
          other: {
            ...(await faceOf(ctx, other)),
            here: isHere(here, other.userId),
            ...(other.dept === undefined ? {} : { dept: other.dept }),
          },
        }),
    typing,
    readers: mine < 0 ? readers : allBut(readers, mine),
    onTheTable:
      table === null
        ? null
        : { text: table.text, enc: table.enc, messageId: table.messageId, setAt: table.setAt, setBy: table.setBy, mine: table.setById === ctx.userId },
  };
}
