import { v, type GenericValidator, type Infer, type ObjectType, type PropertyValidators } from "convex/values";
import type { MutationCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { fail, userMutation, type UserCtx } from "./access";
import { b64Length } from "./keyRules";
import { IV_BYTES, TAG_BYTES } from "../shared/boxFormat";
import {
  MAX_REMARK,
  MAX_REMINDER_AHEAD_MS,
  MAX_SNOOZE_MINUTES,
  MAX_TOMORROW_AHEAD_MS,
  MIN_REMINDER_LEAD_MS,
} from "../shared/reminders";

// Notes are their owner's alone: a note of someone else reads as gone, like one
// that does not exist. The remark and reminder bounds are checked here too.

export type NoteCtx<Ctx> = UserCtx<Ctx> & { note: Doc<"notes"> };

const noteArg = { noteId: v.id("notes") };
type WithNote<A extends PropertyValidators> = A & typeof noteArg;

/** A mutation on one of the caller's notes (`noteId` is added to the arguments). */
export function noteMutation<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  handler: (ctx: NoteCtx<MutationCtx>, args: ObjectType<WithNote<A>>) => Promise<Infer<R>>;
}) {
  const args = { ...def.args, ...noteArg } as WithNote<A>;
  return userMutation({
    args,
    returns: def.returns,
    handler: async (ctx, a) => {
      const note = await ctx.db.get("notes", (a as unknown as { noteId: Id<"notes"> }).noteId);
      if (note === null || note.userId !== ctx.userId) fail("gone", "That note is gone.");
      return await def.handler({ ...ctx, note }, a);
    },
  });
}

// Seconds lost between the picker and the server must not refuse a choice the
// picker allowed.
const TRIP_SLACK_MS = 30_000;
// A UTF-8 character takes at most four bytes.
const MAX_REMARK_BYTES = MAX_REMARK * 4 + TAG_BYTES;

/** A remark box: a well-formed IV and a sealed text of at most the remark's length. */
export function checkRemark(box: { iv: string; ct: string }): void {
  if (b64Length(box.iv) !== IV_BYTES) fail("badBox", "The remark is malformed.");
  const n = b64Length(box.ct);
  if (n < TAG_BYTES || n > MAX_REMARK_BYTES) fail("badBox", "The remark is malformed or too long.");
}

/** A reminder time from one minute to 366 days ahead. */
export function checkRemindAt(remindAt: number, now: number): void {
  if (!Number.isFinite(remindAt) || remindAt < now + MIN_REMINDER_LEAD_MS - TRIP_SLACK_MS) {
    fail("tooSoon", "Pick a time at least a minute from now.");
  }
  if (remindAt > now + MAX_REMINDER_AHEAD_MS + TRIP_SLACK_MS) fail("tooFar", "Pick a time within a year.");
}

/** The new time of a snooze: some whole minutes up to a day, or a time tomorrow. */
export function snoozeUntil(args: { minutes?: number; tomorrowAt?: number }, now: number): number {
  const { minutes, tomorrowAt } = args;
  if ((minutes === undefined) === (tomorrowAt === undefined)) fail("badSnooze", "Snooze by minutes or until tomorrow.");
  if (minutes !== undefined) {
    if (!Number.isInteger(minutes) || minutes < 1 || minutes > MAX_SNOOZE_MINUTES) {
      fail("badSnooze", "Snooze for a minute up to a day.");
    }
    return now + minutes * 60_000;
  }
  const at = tomorrowAt as number;
  if (!Number.isFinite(at) || at <= now || at > now + MAX_TOMORROW_AHEAD_MS) fail("badSnooze", "Snooze until tomorrow.");
  return at;
}
