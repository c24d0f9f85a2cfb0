import { afterEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { adaSays, box, conversationWorld, type World } from "../testing/conversationWorld";
import type { Caller } from "../testing/backendFixture";

afterEach(() => {
  vi.useRealTimers();
});

const MIN = 60_000;

/** A remark box of `bytes` sealed bytes. */
function remark(bytes = 40) {
  const { iv, ct } = box(1, bytes);
  return { iv, ct };
}

/** Ada notes her own message in the loop; the note's and message's ids. */
async function adaNotes(w: World) {
  const messageId = await adaSays(w);
  const noteId = await w.ada.as.mutation(api.notes.save, { messageId, remarkEnc: remark() });
  return { messageId, noteId };
}

const due = (w: World) => w.ada.as.query(api.notes.dueReminders, {});

describe("who may touch a note", () => {
  // Each call as someone who is not the note's owner; queries answer nothing, mutations refuse.
  const queries: [string, (c: Caller, w: World) => Promise<unknown>, unknown][] = [
    ["list", (c, w) => c.query(api.notes.list, { companyId: w.companyId }), []],
    ["count", (c, w) => c.query(api.notes.count, { companyId: w.companyId }), 0],
    ["inSpace", (c, w) => c.query(api.notes.inSpace, { spaceId: w.spaceId }), []],
    ["dueReminders", (c) => c.query(api.notes.dueReminders, {}), []],
  ];
  const mutations: [string, (c: Caller, noteId: Id<"notes">) => Promise<unknown>][] = [
    ["remove", (c, noteId) => c.mutation(api.notes.remove, { noteId })],
    ["setRemark", (c, noteId) => c.mutation(api.notes.setRemark, { noteId })],
    ["setReminder", (c, noteId) => c.mutation(api.notes.setReminder, { noteId, remindAt: Date.now() + 5 * MIN })],
    ["completeReminder", (c, noteId) => c.mutation(api.notes.completeReminder, { noteId })],
    ["snoozeReminder", (c, noteId) => c.mutation(api.notes.snoozeReminder, { noteId, minutes: 10 })],
  ];
  const strangers = (w: World) => ({ "signed out": w.t as unknown as Caller, "another user": w.bo.as, "another company": w.eve.as });

  test.each(queries)("%s shows nothing of Ada's notes to anyone else", async (_name, call, empty) => {
    const w = await conversationWorld();
    const { noteId } = await adaNotes(w);
    await adaNotes(w);
    vi.useFakeTimers();
    await w.ada.as.mutation(api.notes.setReminder, { noteId, remindAt: Date.now() + 2 * MIN });
    vi.advanceTimersByTime(2 * MIN);
    await w.t.finishInProgressScheduledFunctions();
    expect(await call(w.ada.as, w)).not.toEqual(empty);
    for (const [who, caller] of Object.entries(strangers(w))) {
      expect(await call(caller, w), who).toEqual(empty);
    }
  });

  test.each(mutations)("%s refuses anyone but the owner and changes nothing", async (_name, call) => {
    const w = await conversationWorld();
    const { noteId } = await adaNotes(w);
    const before = await w.t.run((ctx) => ctx.db.get(noteId));
    for (const [who, caller] of Object.entries(strangers(w))) {
      await expect(call(caller, noteId), who).rejects.toThrow(who === "signed out" ? "Sign in first." : "That note is gone.");
    }
    expect(await w.t.run((ctx) => ctx.db.get(noteId))).toEqual(before);
  });

  test("save refuses a message of a space the caller is not in, and another company's", async () => {
    const w = await conversationWorld();
    const messageId = await adaSays(w);
    for (const caller of [w.cy.as, w.eve.as]) {
      await expect(caller.mutation(api.notes.save, { messageId })).rejects.toThrow("That message is gone.");
    }
    await expect((w.t as unknown as Caller).mutation(api.notes.save, { messageId })).rejects.toThrow("Sign in first.");
    expect(await w.t.run((ctx) => ctx.db.query("notes").collect())).toEqual([]);
  });

  test("Bo's note on the same message is his own", async () => {
    const w = await conversationWorld();
    const { messageId } = await adaNotes(w);
    await w.bo.as.mutation(api.notes.save, { messageId });
    const [ada] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    const [bo] = await w.bo.as.query(api.notes.list, { companyId: w.companyId });
    expect(ada.remarkEnc).toBeDefined();
    expect(bo.remarkEnc).toBeUndefined();
    expect(bo._id).not.toBe(ada._id);
    expect(bo.author).toMatchObject({ name: "Ada", isMe: false });
  });
});

describe("notes.save and the remark", () => {
  test("saving again keeps the one note and, without a remark, its remark; a new remark replaces it", async () => {
    const w = await conversationWorld();
    const { messageId, noteId } = await adaNotes(w);
    const kept = (await w.t.run((ctx) => ctx.db.get(noteId)))!.remarkEnc;
    expect(kept).toBeDefined();
    expect(await w.ada.as.mutation(api.notes.save, { messageId })).toBe(noteId);
    let [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(note).toMatchObject({ _id: noteId, status: "ok", remindAt: null, space: { kind: "loop", name: "Desk" } });
    expect(note.remarkEnc).toEqual(kept);

    const other = remark(60);
    expect(await w.ada.as.mutation(api.notes.save, { messageId, remarkEnc: other })).toBe(noteId);
    [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(note.remarkEnc).toEqual(other);

    await w.ada.as.mutation(api.notes.setRemark, { noteId });
    [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(note.remarkEnc).toBeUndefined();
    expect(await w.ada.as.query(api.notes.list, { companyId: w.companyId })).toHaveLength(1);
  });

  test("an older plain remark stays when the note is saved again without one", async () => {
    const w = await conversationWorld();
    const messageId = await adaSays(w);
    const noteId = await w.ada.as.mutation(api.notes.save, { messageId });
    await w.t.run((ctx) => ctx.db.patch(noteId, { remark: "plain words" }));
    await w.ada.as.mutation(api.notes.save, { messageId });
    const [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(note.remark).toBe("plain words");
  });

  test.each([
    ["a malformed IV", { iv: "short", ct: remark().ct }, "malformed"],
    ["an empty text", { iv: remark().iv, ct: "" }, "malformed"],
    ["an oversized remark", remark(500 * 4 + 17), "too long"],
  ])("refuses %s and keeps the old remark", async (_what, remarkEnc, message) => {
    const w = await conversationWorld();
    const { messageId, noteId } = await adaNotes(w);
    const before = await w.t.run((ctx) => ctx.db.get(noteId));
    await expect(w.ada.as.mutation(api.notes.setRemark, { noteId, remarkEnc })).rejects.toThrow(message);
    await expect(w.ada.as.mutation(api.notes.save, { messageId, remarkEnc })).rejects.toThrow(message);
    expect(await w.t.run((ctx) => ctx.db.get(noteId))).toEqual(before);
  });

  test("takes the longest remark", async () => {
    const w = await conversationWorld();
    const { noteId } = await adaNotes(w);
    const remarkEnc = remark(500 * 4 + 16);
    await w.ada.as.mutation(api.notes.setRemark, { noteId, remarkEnc });
    const [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(note.remarkEnc).toEqual(remarkEnc);
  });
});

describe("what a note shows of its message", () => {
  test("ok, deleted, left and gone, with the message hidden once it is not readable", async () => {
    const w = await conversationWorld();
    const { messageId } = await adaNotes(w);
    const read = async () => (await w.bo.as.query(api.notes.list, { companyId: w.companyId }))[0];
    await w.bo.as.mutation(api.notes.save, { messageId });
    expect(await read()).toMatchObject({ status: "ok", file: null });
    expect((await read()).enc).toBeDefined();

    await w.ada.as.mutation(api.messages.remove, { messageId });
    expect(await read()).toMatchObject({ status: "deleted" });
    expect((await read()).enc).toBeUndefined();

    await w.ada.as.mutation(api.messages.restore, { messageId });
    await w.t.run(async (ctx) => {
      const row = await ctx.db
        .query("spaceMembers")
        .withIndex("by_space_and_user", (q) => q.eq("spaceId", w.spaceId).eq("userId", w.bo.userId))
        .unique();
      await ctx.db.delete(row!._id);
    });
    expect(await read()).toMatchObject({ status: "left", author: null });
    expect((await read()).enc).toBeUndefined();

    await w.t.run((ctx) => ctx.db.delete(messageId));
    expect(await read()).toMatchObject({ status: "gone", author: null, sentAt: null });
  });

  test("count follows only the notes without a reminder; inSpace lists them all", async () => {
    const w = await conversationWorld();
    const a = await adaNotes(w);
    await adaNotes(w);
    await w.ada.as.mutation(api.notes.setReminder, { noteId: a.noteId, remindAt: Date.now() + 5 * MIN });
    expect(await w.ada.as.query(api.notes.count, { companyId: w.companyId })).toBe(1);
    expect(await w.ada.as.query(api.notes.inSpace, { spaceId: w.spaceId })).toHaveLength(2);
    await w.ada.as.mutation(api.notes.setReminder, { noteId: a.noteId, remindAt: null });
    expect(await w.ada.as.query(api.notes.count, { companyId: w.companyId })).toBe(2);
  });
});

describe("reminders", () => {
  async function dueSoon() {
    const w = await conversationWorld();
    const n = await adaNotes(w);
    vi.useFakeTimers();
    await w.ada.as.mutation(api.notes.setReminder, { noteId: n.noteId, remindAt: Date.now() + 2 * MIN });
    return { w, ...n };
  }
  async function wait(w: World, ms: number) {
    vi.advanceTimersByTime(ms);
    await w.t.finishInProgressScheduledFunctions();
  }

  test("a reminder turns due at its time, not before", async () => {
    const { w, noteId } = await dueSoon();
    await wait(w, 2 * MIN - 1000);
    expect(await due(w)).toEqual([]);
    await wait(w, 1000);
    expect((await due(w)).map((n) => [n._id, n.companyId, n.reminderState])).toEqual([[noteId, w.companyId, "due"]]);
  });

  test("a changed reminder never fires at its old time; a cleared one never fires", async () => {
    const { w, noteId } = await dueSoon();
    await w.ada.as.mutation(api.notes.setReminder, { noteId, remindAt: Date.now() + 10 * MIN });
    await wait(w, 2 * MIN);
    expect(await due(w)).toEqual([]);
    await wait(w, 8 * MIN);
    expect(await due(w)).toHaveLength(1);

    await w.ada.as.mutation(api.notes.setReminder, { noteId, remindAt: Date.now() + 2 * MIN });
    await w.ada.as.mutation(api.notes.setReminder, { noteId, remindAt: null });
    await wait(w, 3 * MIN);
    expect(await due(w)).toEqual([]);
  });

  test("snooze takes it off the due list until its new time; complete takes it off for good", async () => {
    const { w, noteId } = await dueSoon();
    await wait(w, 2 * MIN);
    const before = Date.now();
    await w.ada.as.mutation(api.notes.snoozeReminder, { noteId, minutes: 60 });
    const [snoozed] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(snoozed.reminderState).toBe("scheduled");
    expect(snoozed.remindAt! - before).toBeGreaterThanOrEqual(60 * MIN);
    expect(snoozed.remindAt! - before).toBeLessThan(60 * MIN + 1000);
    expect(await due(w)).toEqual([]);
    await wait(w, 60 * MIN - 1000);
    expect(await due(w)).toEqual([]);
    await wait(w, 2000);
    expect(await due(w)).toHaveLength(1);

    await w.ada.as.mutation(api.notes.completeReminder, { noteId });
    expect(await due(w)).toEqual([]);
    const [done] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(done).toMatchObject({ remindAt: null });
    expect(await w.ada.as.query(api.notes.count, { companyId: w.companyId })).toBe(1);
  });

  test.each([
    ["deleting the message", (w: World, ids: { messageId: Id<"messages"> }) => w.ada.as.mutation(api.messages.remove, { messageId: ids.messageId })],
    ["removing the note", (w: World, ids: { noteId: Id<"notes"> }) => w.ada.as.mutation(api.notes.remove, { noteId: ids.noteId })],
  ])("%s takes a due reminder off the due list", async (_what, act) => {
    const { w, noteId, messageId } = await dueSoon();
    await wait(w, 2 * MIN);
    expect(await due(w)).toHaveLength(1);
    await act(w, { noteId, messageId });
    expect(await due(w)).toEqual([]);
  });

  test.each([
    ["less than a minute ahead", () => ({ remindAt: Date.now() + 20_000 }), "at least a minute"],
    ["in the past", () => ({ remindAt: Date.now() - MIN }), "at least a minute"],
    ["more than 366 days ahead", () => ({ remindAt: Date.now() + 367 * 24 * 60 * MIN }), "within a year"],
    ["a snooze of no minutes", () => ({ minutes: 0 }), "a minute up to a day"],
    ["a snooze of more than a day", () => ({ minutes: 24 * 60 + 1 }), "a minute up to a day"],
    ["a snooze to the past", () => ({ tomorrowAt: Date.now() - 1 }), "until tomorrow"],
    ["a snooze beyond tomorrow", () => ({ tomorrowAt: Date.now() + 3 * 24 * 60 * MIN }), "until tomorrow"],
    ["a snooze both ways", () => ({ minutes: 10, tomorrowAt: Date.now() + 10 * MIN }), "by minutes or"],
  ])("refuses %s and keeps the reminder", async (_what, args, message) => {
    const w = await conversationWorld();
    const { noteId } = await adaNotes(w);
    const a = args();
    const call =
      "remindAt" in a
        ? w.ada.as.mutation(api.notes.setReminder, { noteId, remindAt: a.remindAt })
        : w.ada.as.mutation(api.notes.snoozeReminder, { noteId, ...a });
    await expect(call).rejects.toThrow(message);
    const [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
    expect(note.remindAt).toBeNull();
  });

  test("takes the quick choices: a minute ahead and 366 days ahead", async () => {
    const w = await conversationWorld();
    const { noteId } = await adaNotes(w);
    for (const remindAt of [Date.now() + MIN, Date.now() + 366 * 24 * 60 * MIN]) {
      await w.ada.as.mutation(api.notes.setReminder, { noteId, remindAt });
      const [note] = await w.ada.as.query(api.notes.list, { companyId: w.companyId });
      expect(note).toMatchObject({ remindAt, reminderState: "scheduled" });
    }
  });
});
