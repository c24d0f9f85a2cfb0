import { v, type Infer } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { messageKind, spaceBox } from "./conversationTables";
import { FORMER_FACE, faceOf, personFace, type Face } from "./people";
import type { Profiles } from "./spaceRows";

// A stored message as one reader sees it: the author's face, the reactions
// counted, the thread summary and the file's download address. A deleted
// message keeps its place but loses its text, file and reactions.

// Reactions and thread repliers read per message; far above real use.
const REACTION_SCAN = 500;
const PAGE_REACTION_SCAN = 4000;
const PAGE_MENTION_SCAN = 4000;
const CLOCK_SLACK_MS = 60_000;
const REPLIER_SCAN = 100;
const MAX_REPLIERS = 5;

export const author = v.object({ ...personFace, handle: v.string(), dept: v.optional(v.string()) });

const file = v.object({
  url: v.union(v.string(), v.null()),
  meta: v.optional(spaceBox),
  blobIv: v.optional(v.string()),
  name: v.optional(v.string()),
  mime: v.optional(v.string()),
  size: v.optional(v.number()),
});

// What every reader's view of a message holds, whoever reads it.
const head = {
  _id: v.id("messages"),
  _creationTime: v.number(),
  kind: messageKind,
  enc: v.optional(spaceBox),
  body: v.optional(v.string()),
  authorId: v.id("users"),
  author,
};
const tail = {
  editedAt: v.optional(v.number()),
  deletedAt: v.optional(v.number()),
  file: v.optional(file),
};
const replies = { replyCount: v.number(), repliers: v.array(v.object(personFace)), lastReplyAt: v.optional(v.number()) };

export const messageView = v.object({
  ...head,
  mine: v.boolean(),
  reactions: v.array(v.object({ emoji: v.string(), count: v.number(), mine: v.boolean() })),
  ...replies,
  lastReplyByMe: v.optional(v.boolean()),
  mentionsMe: v.boolean(),
  ...tail,
});

export type MessageView = Infer<typeof messageView>;

/**
 * A message as every member sees it: the reader's own fields are left for
 * `readerView` (who reacted, and who replied last, stand in for them).
 */
export const messageCore = v.object({
  ...head,
  reactions: v.array(v.object({ emoji: v.string(), count: v.number(), by: v.array(v.id("users")) })),
  ...replies,
  lastReplyBy: v.optional(v.id("users")),
  // Who it mentions, where the page found out (see `pageMentions`).
  mentioned: v.optional(v.array(v.id("users"))),
  ...tail,
});
export type MessageCore = Infer<typeof messageCore>;

/** Faces looked up once per call. */
export function faceCache(ctx: QueryCtx, profiles: Profiles) {
  const seen = new Map<Id<"users">, Promise<{ face: Face; handle: string; dept?: string }>>();
  return (userId: Id<"users">) => {
    let found = seen.get(userId);
    if (found === undefined) {
      found = profiles(userId).then(async (p) =>
        p === null
          ? { face: FORMER_FACE, handle: "" }
          : { face: await faceOf(ctx, p), handle: p.handle, ...(p.dept === undefined ? {} : { dept: p.dept }) },
      );
      seen.set(userId, found);
    }
    return found;
  };
}
export type Faces = ReturnType<typeof faceCache>;

type Reactions = MessageCore["reactions"];

/** Counts reactions per emoji in the order first chosen, with who chose each. */
function countReactions(rows: Doc<"reactions">[]): Reactions {
  rows.sort((a, b) => a.at - b.at);
  const counts = new Map<string, Reactions[number]>();
  for (const r of rows) {
    const entry = counts.get(r.emoji) ?? { emoji: r.emoji, count: 0, by: [] };
    entry.count += 1;
    entry.by.push(r.userId);
    counts.set(r.emoji, entry);
  }
  return [...counts.values()];
}

export type ReactionsOf = (m: Doc<"messages">) => Promise<Reactions>;

/**
 * Reactions for a page of messages: one range read of the space's reactions made
 * since its oldest message (a reaction never predates its message). Past the scan
 * bound, each message reads its own.
 */
export async function pageReactions(ctx: QueryCtx, spaceId: Id<"spaces">, since: number): Promise<ReactionsOf> {
  const rows = await ctx.db
    .query("reactions")
    // A reaction's clock and its message's creation time may differ a little.
    .withIndex("by_space_and_at", (q) => q.eq("spaceId", spaceId).gte("at", since - CLOCK_SLACK_MS))
    .take(PAGE_REACTION_SCAN + 1);
  if (rows.length > PAGE_REACTION_SCAN) return (m) => messageReactions(ctx, m._id);
  const byMessage = new Map<Id<"messages">, Doc<"reactions">[]>();
  for (const r of rows) {
    const list = byMessage.get(r.messageId);
    if (list) list.push(r);
    else byMessage.set(r.messageId, [r]);
  }
  return async (m) => countReactions(byMessage.get(m._id) ?? []);
}

/** Reactions of one message. */
async function messageReactions(ctx: QueryCtx, messageId: Id<"messages">) {
  const rows = await ctx.db
    .query("reactions")
    .withIndex("by_message_and_user", (q) => q.eq("messageId", messageId))
    .take(REACTION_SCAN);
  return countReactions(rows);
}

/** Distinct people who replied in a thread, most recent first. */
async function repliersOf(ctx: QueryCtx, m: Doc<"messages">, faces: Faces): Promise<Face[]> {
  const replies = await ctx.db
    .query("messages")
    .withIndex("by_space_and_parent", (q) => q.eq("spaceId", m.spaceId).eq("parentId", m._id))
    .order("desc")
    .take(REPLIER_SCAN);
  const ids = [...new Set(replies.filter((r) => r.deletedAt === undefined).map((r) => r.authorId))];
  const out: Face[] = [];
  for (const id of ids.slice(0, MAX_REPLIERS)) out.push((await faces(id)).face);
  return out;
}

export type MentionsOf = (m: Doc<"messages">) => Id<"users">[] | undefined;

/**
 * Who each message of a page mentions: one range read of the space's mentions made
 * since its oldest message, so that every reader of a shared page finds their own
 * mentions in it. Past the scan bound nothing is known (each reader reads their own).
 */
export async function pageMentions(ctx: QueryCtx, spaceId: Id<"spaces">, since: number): Promise<MentionsOf> {
  const rows = await ctx.db
    .query("mentions")
    .withIndex("by_space_and_at", (q) => q.eq("spaceId", spaceId).gte("at", since))
    .take(PAGE_MENTION_SCAN + 1);
  if (rows.length > PAGE_MENTION_SCAN) return () => undefined;
  const byMessage = new Map<Id<"messages">, Id<"users">[]>();
  for (const r of rows) {
    const list = byMessage.get(r.messageId);
    if (list) list.push(r.userId);
    else byMessage.set(r.messageId, [r.userId]);
  }
  return (m) => byMessage.get(m._id) ?? [];
}

/** Whether a reader is mentioned in a message: from the page where it knows, else from their own mentions. */
export type Mentioned = (core: MessageCore) => boolean;

/** The reader's mentions among a page's messages; their own range read only where the page did not find out. */
async function readerMentions(ctx: QueryCtx, page: MessageCore[], spaceId: Id<"spaces">, userId: Id<"users">): Promise<Mentioned> {
  if (page.every((m) => m.mentioned !== undefined)) return (core) => core.mentioned!.includes(userId);
  return await mentionsSince(ctx, spaceId, userId, page[0]?._creationTime ?? 0);
}

/** The reader's mentions in a space since `since` (a thread's replies), read on their own. */
export async function mentionsSince(ctx: QueryCtx, spaceId: Id<"spaces">, userId: Id<"users">, since: number): Promise<Mentioned> {
  const own = await mentionedIn(ctx, spaceId, userId, since);
  return (core) => own.has(core._id);
}

/** Which of the listed messages mention the user, found with one range read. */
async function mentionedIn(ctx: QueryCtx, spaceId: Id<"spaces">, userId: Id<"users">, since: number) {
  const rows = await ctx.db
    .query("mentions")
    .withIndex("by_user_space_and_at", (q) => q.eq("userId", userId).eq("spaceId", spaceId).gte("at", since))
    .take(REACTION_SCAN);
  return new Set(rows.map((r) => r.messageId));
}

/** A message as every member sees it. */
export async function messageCoreOf(
  ctx: QueryCtx,
  m: Doc<"messages">,
  faces: Faces,
  reactionsOf: ReactionsOf,
  mentionsOf: MentionsOf = () => undefined,
): Promise<MessageCore> {
  const who = await faces(m.authorId);
  const deleted = m.deletedAt !== undefined;
  const replyCount = m.replyCount ?? 0;
  const mentioned = mentionsOf(m);
  const core = {
    _id: m._id,
    _creationTime: m._creationTime,
    kind: m.kind,
    authorId: m.authorId,
    author: { ...who.face, handle: who.handle, ...(who.dept === undefined ? {} : { dept: who.dept }) },
    reactions: deleted ? [] : await reactionsOf(m),
    replyCount,
    repliers: replyCount > 0 ? await repliersOf(ctx, m, faces) : [],
    ...(m.lastReplyAt === undefined ? {} : { lastReplyAt: m.lastReplyAt }),
    ...(m.lastReplyBy === undefined ? {} : { lastReplyBy: m.lastReplyBy }),
    ...(m.editedAt === undefined ? {} : { editedAt: m.editedAt }),
    ...(mentioned === undefined ? {} : { mentioned }),
  };
  if (deleted) return { ...core, deletedAt: m.deletedAt };
  const { file } = m;
  return {
    ...core,
    ...(m.enc === undefined ? {} : { enc: m.enc }),
    ...(m.body === undefined ? {} : { body: m.body }),
    ...(file === undefined
      ? {}
      : {
          file: {
            url: await ctx.storage.getUrl(file.storageId),
            ...(file.meta === undefined ? {} : { meta: file.meta }),
            ...(file.blobIv === undefined ? {} : { blobIv: file.blobIv }),
            ...(file.name === undefined ? {} : { name: file.name }),
            ...(file.mime === undefined ? {} : { mime: file.mime }),
            ...(file.size === undefined ? {} : { size: file.size }),
          },
        }),
  };
}

/**
 * Views of a message for readers it has nothing of their own for (not theirs, not
 * reacted to, not mentioning them, not last replied to by them), by the shared view
 * they were made from: where the runtime hands the same shared view to every member,
 * they all get the same frozen object, and a result made of such objects is cheap to
 * write out. Elsewhere each view is made once per call.
 */
const plainViews = new WeakMap<MessageCore, MessageView>();

function hasOwnFields(core: MessageCore, userId: Id<"users">, mentioned: Mentioned) {
  return (
    core.authorId === userId ||
    core.lastReplyBy === userId ||
    (core.deletedAt === undefined && mentioned(core)) ||
    core.reactions.some((r) => r.by.includes(userId))
  );
}

/** A message as one reader sees it: the shared view with the reader's own fields. */
export function readerView(core: MessageCore, userId: Id<"users">, mentioned: Mentioned): MessageView {
  return hasOwnFields(core, userId, mentioned) ? viewFor(core, userId, mentioned) : plainView(core);
}

/** The view of a message for a reader with nothing of their own in it. */
function plainView(core: MessageCore): MessageView {
  let view = plainViews.get(core);
  if (view === undefined) {
    view = frozen(viewFor(core, NOBODY, () => false));
    plainViews.set(core, view);
  }
  return view;
}

/** No reader: a view made for it has none of a reader's own fields set. */
const NOBODY = "" as Id<"users">;

/**
 * A page as readers see it who have nothing of their own anywhere in it, and everyone
 * who has (authors, who replied last, who reacted, who is mentioned); null for a page
 * whose mentions each reader reads on their own. Made once per shared page: in a big
 * space most members are none of these, and each gets the same frozen list.
 */
type PlainPage = { views?: readonly MessageView[]; involved: Set<Id<"users">> } | null;
const plainPages = new WeakMap<MessageCore[], PlainPage>();

function plainPageOf(page: MessageCore[]): PlainPage {
  let plain = plainPages.get(page);
  if (plain === undefined) {
    const involved = new Set<Id<"users">>();
    for (const core of page) {
      involved.add(core.authorId);
      if (core.lastReplyBy !== undefined) involved.add(core.lastReplyBy);
      for (const r of core.reactions) for (const id of r.by) involved.add(id);
      // A deleted message mentions nobody.
      if (core.deletedAt === undefined) for (const id of core.mentioned ?? []) involved.add(id);
    }
    plain = page.every((m) => m.mentioned !== undefined) ? { involved } : null;
    plainPages.set(page, plain);
  }
  return plain;
}

/** A page as one reader sees it: `readerView` of each message, with the reader's mentions read only where the page does not know them. */
export async function readerPage(ctx: QueryCtx, page: MessageCore[], spaceId: Id<"spaces">, userId: Id<"users">): Promise<MessageView[]> {
  const plain = plainPageOf(page);
  // Frozen: the same list for each such reader, written out once.
  if (plain !== null && !plain.involved.has(userId)) return (plain.views ??= Object.freeze(page.map(plainView))) as MessageView[];
  const mentioned = await readerMentions(ctx, page, spaceId, userId);
  return page.map((m) => readerView(m, userId, mentioned));
}

function viewFor(core: MessageCore, userId: Id<"users">, mentioned: Mentioned): MessageView {
  const { reactions, lastReplyAt, lastReplyBy, editedAt, deletedAt, enc, body, file } = core;
  return {
    _id: core._id,
    _creationTime: core._creationTime,
    kind: core.kind,
    authorId: core.authorId,
    author: core.author,
    mine: core.authorId === userId,
    reactions: reactions.map((r) => ({ emoji: r.emoji, count: r.count, mine: r.by.includes(userId) })),
    replyCount: core.replyCount,
    repliers: core.repliers,
    mentionsMe: deletedAt === undefined && mentioned(core),
    ...(lastReplyAt === undefined ? {} : { lastReplyAt, lastReplyByMe: lastReplyBy === userId }),
    ...(editedAt === undefined ? {} : { editedAt }),
    ...(deletedAt === undefined ? {} : { deletedAt }),
    ...(enc === undefined ? {} : { enc }),
    ...(body === undefined ? {} : { body }),
    ...(file === undefined ? {} : { file }),
  };
}

/** Frozen with the parts made for it; the parts taken from the shared view are left as they are. */
function frozen(view: MessageView): MessageView {
  for (const r of view.reactions) Object.freeze(r);
  Object.freeze(view.reactions);
  return Object.freeze(view);
}
