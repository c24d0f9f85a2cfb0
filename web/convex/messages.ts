import { v } from "convex/values";
import { internal } from "./_generated/api";
import { internalQuery } from "./_generated/server";
import type { Doc } from "./_generated/dataModel";
import { fail } from "./lib/access";
import { spaceBox } from "./lib/conversationTables";
import { messageMutation, messageQuery } from "./lib/messageAccess";
import { endFileAfterRestoreWindow } from "./storageSweep";
import { checkEmoji, checkSpaceBox, LIST_LIMIT, RESTORE_WINDOW_MS, THREAD_LIMIT } from "./lib/messageRules";
import {
  faceCache,
  mentionsSince,
  messageCore,
  messageCoreOf,
  messageView,
  pageMentions,
  pageReactions,
  readerPage,
  readerView,
  type MessageCore,
  type MessageView,
} from "./lib/messageViews";
import { setMentions } from "./lib/mentions";
import { postMessage, replyCountChanged } from "./lib/posting";
import { readByOf, readByReport } from "./lib/readTimes";
import { spaceMutation, spaceQuery } from "./lib/spaceAccess";
import { profileCache } from "./lib/spaceRows";

// What is said in a space: the list, threads, sending, editing, deleting and
// bringing back, reactions and who has read a message. Texts arrive sealed; the
// server keeps their boxes.

/**
 * The newest `LIST_LIMIT` top-level messages of a space, oldest first. What every
 * member sees alike is read once for all of them (`page`); only the caller's own
 * fields are added here.
 */
export const list = spaceQuery({
  args: {},
  returns: v.array(messageView),
  outsider: [],
  // Typed by hand: inferred, it would depend on the generated api, which depends on this module.
  handler: async (ctx): Promise<MessageView[]> => {
    const page: MessageCore[] = await ctx.runQuery(internal.messages.page, { spaceId: ctx.space._id });
    return await readerPage(ctx, page, ctx.space._id, ctx.userId);
  },
});

/** The newest page of a space as every member sees it; the caller's access was checked by `list`. */
export const page = internalQuery({
  args: { spaceId: v.id("spaces") },
  returns: v.array(messageCore),
  handler: async (ctx, { spaceId }): Promise<MessageCore[]> => {
    const space = await ctx.db.get("spaces", spaceId);
    if (space === null) return [];
    const newest = await ctx.db
      .query("messages")
      .withIndex("by_space_and_parent", (q) => q.eq("spaceId", spaceId).eq("parentId", undefined))
      .order("desc")
      .take(LIST_LIMIT);
    newest.reverse();
    const faces = faceCache(ctx, profileCache(ctx, space.companyId));
    const since = newest[0]?._creationTime ?? 0;
    const reactionsOf = await pageReactions(ctx, spaceId, since);
    const mentionsOf = await pageMentions(ctx, spaceId, since);
    const views = [];
    for (const m of newest) views.push(await messageCoreOf(ctx, m, faces, reactionsOf, mentionsOf));
    return views;
  },
});

/**
 * A thread: its parent and the newest `THREAD_LIMIT` replies, oldest first. A
 * deleted parent keeps its replies and shows as deleted.
 */
export const thread = messageQuery({
  idArg: "parentId",
  args: {},
  returns: v.object({ parent: v.optional(messageView), replies: v.array(messageView) }),
  outsider: { replies: [] },
  handler: async (ctx) => {
    const parent = ctx.message;
    const newest = await ctx.db
      .query("messages")
      .withIndex("by_space_and_parent", (q) => q.eq("spaceId", parent.spaceId).eq("parentId", parent._id))
      .order("desc")
      .take(THREAD_LIMIT);
    newest.reverse();
    const faces = faceCache(ctx, profileCache(ctx, ctx.companyId));
    const since = parent._creationTime;
    const mentioned = await mentionsSince(ctx, parent.spaceId, ctx.userId, since);
    const reactionsOf = await pageReactions(ctx, parent.spaceId, since);
    const view = async (m: Doc<"messages">) => readerView(await messageCoreOf(ctx, m, faces, reactionsOf), ctx.userId, mentioned);
    const replies = [];
    for (const m of newest) replies.push(await view(m));
    return { parent: await view(parent), replies };
  },
});

/** Who has read one of the caller's messages, and when; null when it is deleted or not theirs. */
export const readBy = messageQuery({
  idArg: "messageId",
  args: {},
  returns: v.union(readByReport, v.null()),
  outsider: null,
  author: true,
  live: true,
  handler: async (ctx) => await readByOf(ctx, ctx.space, ctx.message),
});

export const send = spaceMutation({
  args: { enc: spaceBox, mentionHandles: v.array(v.string()), parentId: v.optional(v.id("messages")) },
  returns: v.id("messages"),
  handler: async (ctx, { enc, mentionHandles, parentId }) => {
    await checkSpaceBox(ctx, ctx.space._id, enc);
    const message = await postMessage(ctx, { kind: "text", enc }, parentId);
    await setMentions(ctx, ctx.space, message, mentionHandles);
    return message._id;
  },
});

export const edit = messageMutation({
  args: { enc: spaceBox, mentionHandles: v.array(v.string()) },
  returns: v.null(),
  author: true,
  live: true,
  handler: async (ctx, { enc, mentionHandles }) => {
    if (ctx.message.kind !== "text") fail("notText", "Only text messages can be edited.");
    await checkSpaceBox(ctx, ctx.space._id, enc);
    // A message once stored in the clear loses its plain text for good.
    await ctx.db.patch("messages", ctx.message._id, { enc, body: undefined, editedAt: Date.now() });
    await setMentions(ctx, ctx.space, ctx.message, mentionHandles);
    return null;
  },
});

/** Deletes a message: its reactions go; its sealed text stays for a while, for undo. */
export const remove = messageMutation({
  args: {},
  returns: v.null(),
  author: true,
  live: true,
  handler: async (ctx) => {
    const deletedAt = Date.now();
    await ctx.db.patch("messages", ctx.message._id, { deletedAt });
    await endFileAfterRestoreWindow(ctx, ctx.message, deletedAt);
    await replyCountChanged(ctx, ctx.message, -1);
    const reactions = await ctx.db
      .query("reactions")
      .withIndex("by_message_and_user", (q) => q.eq("messageId", ctx.message._id))
      .take(1000);
    for (const r of reactions) await ctx.db.delete("reactions", r._id);
    return null;
  },
});

export const restore = messageMutation({
  args: {},
  returns: v.null(),
  author: true,
  handler: async (ctx) => {
    const { deletedAt } = ctx.message;
    if (deletedAt === undefined) return null;
    if (Date.now() - deletedAt > RESTORE_WINDOW_MS) fail("tooLate", "Too late to undo that one.");
    await ctx.db.patch("messages", ctx.message._id, { deletedAt: undefined });
    await replyCountChanged(ctx, ctx.message, 1);
    return null;
  },
});

/** One reaction per person: the same emoji again takes it away, another moves it. */
export const react = messageMutation({
  args: { emoji: v.string() },
  returns: v.null(),
  live: true,
  handler: async (ctx, { emoji }) => {
    checkEmoji(emoji);
    const mine = await ctx.db
      .query("reactions")
      .withIndex("by_message_and_user", (q) => q.eq("messageId", ctx.message._id).eq("userId", ctx.userId))
      .unique();
    if (mine !== null) await ctx.db.delete("reactions", mine._id);
    if (mine?.emoji === emoji) return null;
    await ctx.db.insert("reactions", {
      messageId: ctx.message._id,
      spaceId: ctx.space._id,
      userId: ctx.userId,
      authorId: ctx.message.authorId,
      emoji,
      at: Date.now(),
    });
    return null;
  },
});
