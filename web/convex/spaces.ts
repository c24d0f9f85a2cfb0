import { v, type Infer } from "convex/values";
import { internal } from "./_generated/api";
import { internalQuery } from "./_generated/server";
import type { QueryCtx } from "./_generated/server";
import type { Doc, Id } from "./_generated/dataModel";
import { fail, memberMutation, memberQuery } from "./lib/access";
import { spaceKind } from "./lib/spaceTables";
import { spaceBox } from "./lib/conversationTables";
import { companyProfiles, MAX_MEMBERS } from "./lib/members";
import { byName, faceOf, person, personFace, personOf } from "./lib/people";
import { spaceMutation, spaceQuery } from "./lib/spaceAccess";
import {
  isHere,
  othersHereCount,
  othersTyping,
  presenceOf,
  presenceV,
  spaceCommonOf,
  spaceCommonV,
  spaceViewOf,
  spaceViewV,
  type Presence,
  type SpaceCommon,
} from "./lib/spaceView";
import { recordReads } from "./lib/readTimes";
import { showMarkToOthers } from "./readMarks";
import { PRESENCE_WINDOW_MS } from "./lib/spaceRules";
import { MAX_SPACE_PURPOSE } from "./shared/limits";
import {
  displayOf,
  lastSeenIn,
  latestAndUnread,
  profileCache,
  recentOf,
  recentV,
  type Profiles,
  type Recent,
} from "./lib/spaceRows";
import { optionalText, requiredName } from "./lib/text";
import { fixedReference } from "./lib/references";
import type { OwnRow, RailSpace } from "./railRows";

// The spaces a member is in, and starting new ones: the rail's list, the
// new-conversation dialogs and the details page.

const preview = v.union(
  v.null(),
  v.object({ who: v.string(), text: v.string() }),
  v.object({ who: v.string(), enc: spaceBox }),
);

const spaceRowV = v.object({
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

// The parts `mine` and `get` are made of, called once per row or per run.
const railSpaces = fixedReference(internal.railRows.spaces);
const ownRow = fixedReference(internal.railRows.own);
const recentPart = fixedReference(internal.spaces.recent);
const presencePart = fixedReference(internal.spaces.presence);
const viewPart = fixedReference(internal.spaces.view);
const peoplePart = fixedReference(internal.spaces.companyPeople);

/** The rail's preview of a space's newest message: "You" for the caller's own. */
function previewOf(newest: Recent["newest"], userId: Id<"users">) {
  if (newest === null) return null;
  return { who: newest.by === userId ? "You" : newest.byName, ...newest.preview };
}

/** The caller's spaces in a company, most recently active first. */
export const mine = memberQuery({
  args: {},
  returns: v.array(spaceRowV),
  outsider: [],
  // Typed by hand: inferred, it would depend on the generated api, which depends on this module.
  handler: async (ctx): Promise<Infer<typeof spaceRowV>[]> => {
    const now = Date.now();
    const rows = [];
    // Each part is read once for every member (the space's newest messages, who is
    // around) or once until it changes (the member's own part): a message into one
    // space costs each member a walk over their rows, not a read of all their spaces.
    const listed: RailSpace[] = await ctx.runQuery(railSpaces, {
      userId: ctx.userId,
      companyId: ctx.companyId,
      memberSince: ctx.member._creationTime,
    });
    for (const { spaceId, mark, commons } of listed) {
      const own: OwnRow = await ctx.runQuery(ownRow, { spaceId, userId: ctx.userId, readMark: mark });
      // A space gone, or a commons past those the company lists.
      if (own === null || (own.kind === "commons" && !commons)) continue;
      const recent: Recent = await ctx.runQuery(recentPart, { spaceId });
      const { newest, unread } = latestAndUnread(recent, ctx.userId, mark);
      const present: Presence = await ctx.runQuery(presencePart, { spaceId });
      const typing = othersTyping(present, ctx.userId, now).map((t) => ({ name: t.face.name, until: t.until }));
      const { other } = own;
      rows.push({
        activity: newest?.at ?? own.createdAt,
        value: {
          _id: spaceId,
          kind: own.kind,
          name: own.name,
          mark: own.mark,
          unread,
          mentionsMe: own.mentionsMe,
          hereNow: othersHereCount(present, ctx.userId),
          typing,
          preview: previewOf(newest, ctx.userId),
          ...(other === null ? {} : { other: { ...other.face, here: isHere(present.here, other.userId) } }),
        },
      });
    }
    rows.sort((a, b) => b.activity - a.activity);
    return rows.map((r) => r.value);
  },
});

/** Who may start a commons: admins. Any member may start a loop. */
function canCreate(member: Doc<"profiles">, kind: "loop" | "commons"): boolean {
  return kind === "loop" || member.role === "admin";
}

/** Which kinds the caller may start in the company (a duet always). */
export const creatable = memberQuery({
  args: {},
  returns: v.object({ loop: v.boolean(), commons: v.boolean() }),
  outsider: { loop: false, commons: false },
  handler: async (ctx) => ({ loop: canCreate(ctx.member, "loop"), commons: canCreate(ctx.member, "commons") }),
});

/** Everyone in the company, the caller included, by name. */
export const people = memberQuery({
  args: {},
  returns: v.array(person),
  outsider: [],
  // The same for every member: one run for all of them, once each caller is let in.
  handler: async (ctx): Promise<Infer<typeof person>[]> => await ctx.runQuery(peoplePart, { companyId: ctx.companyId }),
});

/** Everyone in a company by name, for every member alike; the caller's access was checked there. */
export const companyPeople = internalQuery({
  args: { companyId: v.id("companies") },
  returns: v.array(person),
  handler: async (ctx, { companyId }): Promise<Infer<typeof person>[]> => {
    const all = [];
    for (const p of await companyProfiles(ctx, companyId)) all.push(await personOf(ctx, p));
    return all.sort(byName);
  },
});

/** The duet between the caller and another member: the one there is, or a new one. */
export const openDuet = memberMutation({
  args: { withUserId: v.id("users") },
  returns: v.id("spaces"),
  handler: async (ctx, { withUserId }) => {
    if (withUserId === ctx.userId) fail("selfDuet", "A duet needs someone else — pick a colleague.");
    const profiles = profileCache(ctx, ctx.companyId);
    if ((await profiles(withUserId)) === null) fail("notMember", "That person isn't in this company.");
    const pair = [ctx.userId, withUserId].sort().join("|");
    const existing = await ctx.db
      .query("spaces")
      .withIndex("by_company_and_pair", (q) => q.eq("companyId", ctx.companyId).eq("pair", pair))
      .first();
    if (existing !== null) return existing._id;
    const spaceId = await ctx.db.insert("spaces", {
      companyId: ctx.companyId,
      kind: "duet",
      createdBy: ctx.userId,
      pair,
    });
    for (const userId of [ctx.userId, withUserId]) {
      await ctx.db.insert("spaceMembers", { spaceId, companyId: ctx.companyId, userId, role: "member" });
    }
    return spaceId;
  },
});

/**
 * Starts a loop (the caller and the people picked) or a commons (everyone in
 * the company, later joiners too). Privacy follows from the kind alone.
 */
export const create = memberMutation({
  args: {
    kind: v.union(v.literal("loop"), v.literal("commons")),
    name: v.string(),
    purpose: v.optional(v.string()),
    // Sent by the dialog; who can read a space follows from its kind, never from this.
    isPrivate: v.optional(v.boolean()),
    memberIds: v.optional(v.array(v.id("users"))),
  },
  returns: v.id("spaces"),
  handler: async (ctx, args) => {
    if (!canCreate(ctx.member, args.kind)) fail("notAllowed", `Only admins can start a ${args.kind}.`);
    const name = requiredName(args.name, "name", `Give the ${args.kind} a name.`);
    const purpose = optionalText(args.purpose, "purpose", MAX_SPACE_PURPOSE);
    const picked = args.kind === "loop" ? [...new Set(args.memberIds ?? [])].filter((id) => id !== ctx.userId) : [];
    if (picked.length >= MAX_MEMBERS) fail("tooMany", `A loop can have at most ${MAX_MEMBERS} people.`);
    const profiles = profileCache(ctx, ctx.companyId);
    for (const id of picked) {
      if ((await profiles(id)) === null) fail("notMember", "Everyone you add must be in this company.");
    }
    const spaceId = await ctx.db.insert("spaces", {
      companyId: ctx.companyId,
      kind: args.kind,
      name,
      ...(purpose === undefined ? {} : { purpose }),
      createdBy: ctx.userId,
    });
    const base = { spaceId, companyId: ctx.companyId };
    await ctx.db.insert("spaceMembers", { ...base, userId: ctx.userId, role: "owner" });
    for (const userId of picked) await ctx.db.insert("spaceMembers", { ...base, userId, role: "member" });
    return spaceId;
  },
});

const spaceMember = v.object({
  userId: v.id("users"),
  ...personFace,
  dept: v.optional(v.string()),
  lastSeenAt: v.union(v.number(), v.null()),
  isMe: v.boolean(),
  role: v.string(),
});

const spaceInfo = v.object({
  kind: spaceKind,
  name: v.string(),
  mark: v.string(),
  purpose: v.optional(v.string()),
  createdAt: v.number(),
  createdBy: v.optional(v.object({ ...personFace, isMe: v.boolean() })),
  presenceWindowMs: v.number(),
  members: v.array(spaceMember),
});

/** The people in a space with their roles (the commons: everyone in the company). */
async function membersOf(ctx: QueryCtx, space: Doc<"spaces">, profiles: Profiles) {
  if (space.kind === "commons") {
    const owner = space.createdBy;
    return (await companyProfiles(ctx, space.companyId)).map((p) => ({ p, role: p.userId === owner ? "owner" : "member" }));
  }
  const rows = await ctx.db
    .query("spaceMembers")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", space._id))
    .take(MAX_MEMBERS);
  const found = [];
  for (const r of rows) {
    const p = await profiles(r.userId);
    if (p !== null) found.push({ p, role: r.role ?? "member" });
  }
  return found;
}

/** A space's details for the details page: its people, who started it, and when. */
export const info = spaceQuery({
  args: {},
  returns: v.union(spaceInfo, v.null()),
  outsider: null,
  handler: async (ctx) => {
    const { space } = ctx;
    const profiles = profileCache(ctx, space.companyId);
    const members = [];
    for (const { p, role } of await membersOf(ctx, space, profiles)) {
      members.push({
        userId: p.userId,
        ...(await faceOf(ctx, p)),
        ...(p.dept === undefined ? {} : { dept: p.dept }),
        lastSeenAt: await lastSeenIn(ctx, space._id, p.userId),
        isMe: p.userId === ctx.userId,
        role,
      });
    }
    members.sort(byName);
    const other = space.kind === "duet" ? (members.find((m) => !m.isMe) ?? null) : null;
    const maker = space.createdBy === undefined ? null : await profiles(space.createdBy);
    return {
      kind: space.kind,
      ...displayOf(space, other === null ? null : ((await profiles(other.userId)) ?? null)),
      ...(space.purpose === undefined ? {} : { purpose: space.purpose }),
      createdAt: space._creationTime,
      ...(maker === null ? {} : { createdBy: { ...(await faceOf(ctx, maker)), isMe: maker.userId === ctx.userId } }),
      presenceWindowMs: PRESENCE_WINDOW_MS,
      members,
    };
  },
});

/** One space for its open conversation page; null when it is gone or not the caller's. */
export const get = spaceQuery({
  args: {},
  returns: v.union(spaceViewV, v.null()),
  outsider: null,
  // Typed by hand: inferred, it would depend on the generated api, which depends on this module.
  handler: async (ctx): Promise<Infer<typeof spaceViewV> | null> => {
    const spaceId = ctx.space._id;
    const common: SpaceCommon | null = await ctx.runQuery(viewPart, { spaceId });
    const present: Presence = await ctx.runQuery(presencePart, { spaceId });
    if (common === null) return null;
    return spaceViewOf(ctx, common, present);
  },
});

/** A space's newest messages, for every member's rail row alike. */
export const recent = internalQuery({
  args: { spaceId: v.id("spaces") },
  returns: recentV,
  handler: async (ctx, { spaceId }): Promise<Recent> => {
    const space = await ctx.db.get("spaces", spaceId);
    return space === null ? { recent: [], newest: null } : await recentOf(ctx, space);
  },
});

/** Who is around in a space, for every member's page and rail alike. */
export const presence = internalQuery({
  args: { spaceId: v.id("spaces") },
  returns: presenceV,
  handler: async (ctx, { spaceId }): Promise<Presence> => {
    const space = await ctx.db.get("spaces", spaceId);
    return space === null ? { here: [], typing: [] } : await presenceOf(ctx, space);
  },
});

/** What `get` shows every member of a space alike; the caller's access was checked there. */
export const view = internalQuery({
  args: { spaceId: v.id("spaces") },
  returns: v.union(spaceCommonV, v.null()),
  handler: async (ctx, { spaceId }): Promise<SpaceCommon | null> => {
    const space = await ctx.db.get("spaces", spaceId);
    return space === null ? null : await spaceCommonOf(ctx, space);
  },
});

/** Moves the caller's read mark to now, noting the read time of what it passed; it never moves back. */
export const markRead = spaceMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    const now = Date.now();
    const row = await ctx.ownRow();
    const before = row?.lastReadAt ?? 0;
    if (before >= now) return null;
    // The commons has no row per person until they first read there.
    if (row === null) {
      await ctx.db.insert("spaceMembers", { spaceId: ctx.space._id, companyId: ctx.companyId, userId: ctx.userId, lastReadAt: now });
    } else {
      await ctx.db.patch("spaceMembers", row._id, { lastReadAt: now });
    }
    await recordReads(ctx, ctx.space._id, ctx.userId, before, now);
    await showMarkToOthers(ctx, ctx.space);
    return null;
  },
});

/** Puts one message of a loop or commons on the table (replacing any), or clears it. */
export const setOnTheTable = spaceMutation({
  args: { messageId: v.optional(v.id("messages")) },
  returns: v.null(),
  handler: async (ctx, { messageId }) => {
    if (ctx.space.kind === "duet") fail("notHere", "Duets have no table.");
    if (messageId === undefined) {
      await ctx.db.patch("spaces", ctx.space._id, { onTheTable: undefined });
      return null;
    }
    const message = await ctx.db.get("messages", messageId);
    if (message === null || message.spaceId !== ctx.space._id || message.deletedAt !== undefined) {
      fail("gone", "That message is gone.");
    }
    await ctx.db.patch("spaces", ctx.space._id, { onTheTable: { messageId, setAt: Date.now(), setBy: ctx.userId } });
    return null;
  },
});
