import { v } from "convex/values";
import { internal } from "./_generated/api";
import { internalMutation, type MutationCtx } from "./_generated/server";
import type { Doc } from "./_generated/dataModel";
import { memberQuery, userQuery } from "./lib/access";
import { messageMutation } from "./lib/messageAccess";
import { checkRemark, checkRemindAt, noteMutation, snoozeUntil } from "./lib/noteAccess";
import { personalBox } from "./lib/noteTables";
import { dueReminderView, noteViewer, noteView, viewNotes } from "./lib/noteViews";
import { spaceQuery } from "./lib/spaceAccess";

// A user's notes on messages, with their sealed remarks and reminders. Every
// function answers the note's owner alone.

// Far above what one person keeps; keeps every read bounded.
const NOTE_SCAN = 1000;

/** The caller's notes in a company, newest first. */
export const list = memberQuery({
  args: {},
  returns: v.array(noteView),
  outsider: [],
  handler: async (ctx) => {
    const notes = await ctx.db
      .query("notes")
      .withIndex("by_user_company_and_remind", (q) => q.eq("userId", ctx.userId).eq("companyId", ctx.companyId))
      .take(NOTE_SCAN);
    notes.sort((a, b) => b.notedAt - a.notedAt);
    return await viewNotes(ctx, ctx.userId, notes);
  },
});

/** How many notes the notes page shows: those without a reminder. */
export const count = memberQuery({
  args: {},
  returns: v.number(),
  outsider: 0,
  handler: async (ctx) => {
    const notes = await ctx.db
      .query("notes")
      .withIndex("by_user_company_and_remind", (q) =>
        q.eq("userId", ctx.userId).eq("companyId", ctx.companyId).eq("remindAt", undefined),
      )
      .take(NOTE_SCAN);
    return notes.length;
  },
});

/** The caller's notes on messages of one space. */
export const inSpace = spaceQuery({
  args: {},
  returns: v.array(noteView),
  outsider: [],
  handler: async (ctx) => {
    const notes = await ctx.db
      .query("notes")
      .withIndex("by_user_and_space", (q) => q.eq("userId", ctx.userId).eq("spaceId", ctx.space._id))
      .take(NOTE_SCAN);
    return await viewNotes(ctx, ctx.userId, notes);
  },
});

/** Reminders found due, in all the caller's companies, soonest first; a deleted or hidden message drops out. */
export const dueReminders = userQuery({
  args: {},
  returns: v.array(dueReminderView),
  signedOut: [],
  handler: async (ctx) => {
    const notes = await ctx.db
      .query("notes")
      .withIndex("by_user_and_state", (q) => q.eq("userId", ctx.userId).eq("reminderState", "due"))
      .take(NOTE_SCAN);
    notes.sort((a, b) => (a.remindAt ?? 0) - (b.remindAt ?? 0));
    const view = noteViewer(ctx, ctx.userId);
    const out = [];
    for (const note of notes) {
      const seen = await view(note);
      if (seen.status === "ok") out.push({ ...seen, companyId: note.companyId });
    }
    return out;
  },
});

/**
 * Notes a message, or notes it again with a new remark. Without `remarkEnc` an
 * existing remark is kept: a sheet whose remark had not opened yet sends none,
 * and only `setRemark` clears one.
 */
export const save = messageMutation({
  args: { remarkEnc: v.optional(personalBox) },
  returns: v.id("notes"),
  live: true,
  handler: async (ctx, { remarkEnc }) => {
    if (remarkEnc !== undefined) checkRemark(remarkEnc);
    const existing = await ctx.db
      .query("notes")
      .withIndex("by_user_and_message", (q) => q.eq("userId", ctx.userId).eq("messageId", ctx.message._id))
      .first();
    if (existing !== null) {
      if (remarkEnc !== undefined) await ctx.db.patch("notes", existing._id, { remarkEnc, remark: undefined });
      return existing._id;
    }
    return await ctx.db.insert("notes", {
      userId: ctx.userId,
      companyId: ctx.companyId,
      spaceId: ctx.space._id,
      messageId: ctx.message._id,
      notedAt: Date.now(),
      ...(remarkEnc === undefined ? {} : { remarkEnc }),
    });
  },
});

export const remove = noteMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    await ctx.db.delete("notes", ctx.note._id);
    return null;
  },
});

export const setRemark = noteMutation({
  args: { remarkEnc: v.optional(personalBox) },
  returns: v.null(),
  handler: async (ctx, { remarkEnc }) => {
    if (remarkEnc !== undefined) checkRemark(remarkEnc);
    await ctx.db.patch("notes", ctx.note._id, { remarkEnc, remark: undefined });
    return null;
  },
});

/** Sets the reminder to a time, scheduled to turn due then. */
async function remindAt(ctx: MutationCtx, note: Doc<"notes">, at: number) {
  await ctx.db.patch("notes", note._id, { remindAt: at, reminderState: "scheduled" });
  await ctx.scheduler.runAt(at, internal.notes.turnDue, { noteId: note._id, at });
}

async function clearReminder(ctx: MutationCtx, note: Doc<"notes">) {
  await ctx.db.patch("notes", note._id, { remindAt: undefined, reminderState: undefined });
}

export const setReminder = noteMutation({
  args: { remindAt: v.union(v.number(), v.null()) },
  returns: v.null(),
  handler: async (ctx, args) => {
    if (args.remindAt === null) {
      await clearReminder(ctx, ctx.note);
      return null;
    }
    checkRemindAt(args.remindAt, Date.now());
    await remindAt(ctx, ctx.note, args.remindAt);
    return null;
  },
});

/** A finished reminder leaves the due list and the reminders page; the note stays. */
export const completeReminder = noteMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    await clearReminder(ctx, ctx.note);
    return null;
  },
});

export const snoozeReminder = noteMutation({
  args: { minutes: v.optional(v.number()), tomorrowAt: v.optional(v.number()) },
  returns: v.null(),
  handler: async (ctx, args) => {
    await remindAt(ctx, ctx.note, snoozeUntil(args, Date.now()));
    return null;
  },
});

/**
 * Turns a reminder due at its time. The note is read again: a reminder moved,
 * cleared or removed since it was scheduled stays as it is.
 */
export const turnDue = internalMutation({
  args: { noteId: v.id("notes"), at: v.number() },
  returns: v.null(),
  handler: async (ctx, { noteId, at }) => {
    const note = await ctx.db.get("notes", noteId);
    if (note === null || note.remindAt !== at || note.reminderState !== "scheduled") return null;
    if (Date.now() < at) {
      await ctx.scheduler.runAt(at, internal.notes.turnDue, { noteId, at });
      return null;
    }
    await ctx.db.patch("notes", noteId, { reminderState: "due" });
    return null;
  },
});
