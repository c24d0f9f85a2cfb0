import { afterEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { adaSays, addKey, box, conversationWorld, type World } from "../testing/conversationWorld";

// Threads and read times: who may open a thread or a message's readers, what a
// deleted parent or reply leaves behind, and that a read time is written once.

afterEach(() => {
  vi.useRealTimers();
});

const reply = (w: World, who: "ada" | "bo", parentId: Id<"messages">) =>
  w[who].as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [], parentId });
const thread = (w: World, parentId: string, who: "ada" | "bo" = "ada") => w[who].as.query(api.messages.thread, { parentId });
const listed = async (w: World, id: Id<"messages">, who: "ada" | "bo" = "ada") =>
  (await w[who].as.query(api.messages.list, { spaceId: w.spaceId })).find((m) => m._id === id)!;

// Ways of asking about a message one may not see; each answers as if it did not exist.
const outsiders: [string, "thread" | "readBy", (w: World, id: Id<"messages">) => Promise<unknown>][] = [];
for (const fn of ["thread", "readBy"] as const) {
  const ask = (w: World, who: "t" | "ada" | "cy" | "eve", id: string) => {
    const caller = who === "t" ? w.t : w[who].as;
    return fn === "thread" ? caller.query(api.messages.thread, { parentId: id }) : caller.query(api.messages.readBy, { messageId: id });
  };
  outsiders.push(
    ["signed out", fn, (w, id) => ask(w, "t", id)],
    ["a company member outside the loop", fn, (w, id) => ask(w, "cy", id)],
    ["another company", fn, (w, id) => ask(w, "eve", id)],
    ["a member with a forged id (the loop's own id)", fn, (w) => ask(w, "ada", w.spaceId)],
    ["a member with a forged id (any text)", fn, (w) => ask(w, "ada", "not-an-id")],
  );
}

describe("access", () => {
  test.each(outsiders)("%s learns nothing from messages.%s", async (_who, fn, ask) => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await reply(w, "bo", id);
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    expect(await ask(w, id)).toEqual(fn === "thread" ? { replies: [] } : null);
  });

  test("readBy is null for a member who is not the author", async () => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    expect(await w.bo.as.query(api.messages.readBy, { messageId: id })).toBeNull();
    expect(await w.ada.as.query(api.messages.readBy, { messageId: id })).not.toBeNull();
  });
});

describe("messages.thread", () => {
  test("both members see the parent and the replies oldest first; the chip counts them", async () => {
    const w = await conversationWorld();
    const parent = await adaSays(w);
    const first = await reply(w, "bo", parent);
    const second = await reply(w, "ada", parent);
    for (const who of ["ada", "bo"] as const) {
      const seen = await thread(w, parent, who);
      expect(seen.parent).toMatchObject({ _id: parent, mine: who === "ada", replyCount: 2 });
      expect(seen.replies.map((r) => r._id)).toEqual([first, second]);
      expect(seen.replies[0]).toMatchObject({ mine: who === "bo", author: { name: "Bo" } });
    }
    expect(await listed(w, parent, "bo")).toMatchObject({ replyCount: 2, lastReplyByMe: false });
    // Replies stay out of the main list.
    expect((await w.bo.as.query(api.messages.list, { spaceId: w.spaceId })).map((m) => m._id)).toEqual([parent]);
  });

  test("a deleted parent keeps its replies and shows as deleted", async () => {
    const w = await conversationWorld();
    const parent = await adaSays(w);
    const r = await reply(w, "bo", parent);
    await w.ada.as.mutation(api.messages.remove, { messageId: parent });
    const seen = await thread(w, parent, "bo");
    expect(seen.parent?.deletedAt).toBeTypeOf("number");
    expect(seen.parent?.enc).toBeUndefined();
    expect(seen.replies.map((m) => m._id)).toEqual([r]);
    expect(seen.replies[0].enc).toBeDefined();
  });

  test("a deleted reply leaves the count and the latest reply until it is brought back", async () => {
    const w = await conversationWorld();
    const parent = await adaSays(w);
    await reply(w, "bo", parent);
    const mine = await reply(w, "ada", parent);
    expect(await listed(w, parent)).toMatchObject({ replyCount: 2, lastReplyByMe: true });

    await w.ada.as.mutation(api.messages.remove, { messageId: mine });
    const after = await listed(w, parent);
    expect(after).toMatchObject({ replyCount: 1, lastReplyByMe: false });
    expect(after.repliers.map((p) => p.name)).toEqual(["Bo"]);
    // The panel still shows where it stood.
    expect((await thread(w, parent)).replies[1].deletedAt).toBeTypeOf("number");

    await w.ada.as.mutation(api.messages.restore, { messageId: mine });
    expect(await listed(w, parent)).toMatchObject({ replyCount: 2, lastReplyByMe: true });
  });

  test("with its only reply deleted a thread has no latest reply", async () => {
    const w = await conversationWorld();
    const parent = await adaSays(w);
    const only = await reply(w, "bo", parent);
    await w.bo.as.mutation(api.messages.remove, { messageId: only });
    const m = await listed(w, parent);
    expect(m.replyCount).toBe(0);
    expect(m.lastReplyAt).toBeUndefined();
  });
});

describe("messages.readBy and read times", () => {
  /** A loop of Ada, Bo and Cy. */
  async function trio() {
    const w = await conversationWorld();
    const spaceId = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "loop", name: "Trio", memberIds: [w.bo.userId, w.cy.userId] });
    await addKey(w.t, spaceId, w.ada.userId);
    const says = () => w.ada.as.mutation(api.messages.send, { spaceId, enc: box(), mentionHandles: [] });
    const read = (who: "bo" | "cy") => w[who].as.mutation(api.spaces.markRead, { spaceId });
    const report = (messageId: Id<"messages">) => w.ada.as.query(api.messages.readBy, { messageId });
    return { w, spaceId, says, read, report };
  }

  test("the time the mark first passed a message is kept when the mark moves on", async () => {
    vi.useFakeTimers();
    const { spaceId, says, read, report } = await trio();
    const first = await says();
    vi.advanceTimersByTime(5_000);
    await read("bo");
    const firstRead = Date.now();
    vi.advanceTimersByTime(7_000);
    const second = await says();
    vi.advanceTimersByTime(3_000);
    await read("bo");

    const r1 = await report(first);
    expect(r1).toMatchObject({ spaceId, excerpt: "", read: [{ name: "Bo", readAt: firstRead }], notYet: [{ name: "Cy" }] });
    expect(r1!.enc).toMatchObject({ v: 1 });
    expect(r1!.read[0].readBy).toBeUndefined();
    expect((await report(second))!.read).toMatchObject([{ name: "Bo", readAt: Date.now() }]);
  });

  test("readers come earliest first, and nobody is recorded reading their own message", async () => {
    vi.useFakeTimers();
    const { w, spaceId, says, read, report } = await trio();
    const id = await says();
    vi.advanceTimersByTime(1_000);
    await read("cy");
    vi.advanceTimersByTime(1_000);
    await read("bo");
    await w.ada.as.mutation(api.spaces.markRead, { spaceId });
    expect((await report(id))!.read.map((r) => r.name)).toEqual(["Cy", "Bo"]);
    const rows = await w.t.run((ctx) => ctx.db.query("reads").collect());
    expect(rows.map((r) => r.userId).sort()).toEqual([w.bo.userId, w.cy.userId].sort());
  });

  test("a read from before times were kept shows the mark as the latest it could have been", async () => {
    const { w, spaceId, says, report } = await trio();
    const id = await says();
    const mark = Date.now() + 1_000;
    await w.t.run(async (ctx) => {
      const row = await ctx.db
        .query("spaceMembers")
        .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId).eq("userId", w.bo.userId))
        .unique();
      await ctx.db.patch(row!._id, { lastReadAt: mark });
    });
    const seen = await report(id);
    expect(seen!.read).toMatchObject([{ name: "Bo", readBy: mark }]);
    expect(seen!.read[0].readAt).toBeUndefined();
  });

  // Each step: who marks the commons (after Ada says something new, when `says`), or Bo
  // leaving the company and coming back through the link. One read per reader and message.
  type Step = "bo" | "cy" | "says" | "boAway";
  const cap = (who: string) => who[0].toUpperCase() + who.slice(1);
  test.each<[string, Step[]]>([
    ["marks moving on pass each message once", ["says", "bo", "says", "bo", "bo", "says", "cy", "bo"]],
    ["a first mark after coming back finds the reads of before", ["says", "bo", "boAway", "bo", "says", "bo"]],
    ["coming back before ever reading", ["says", "boAway", "says", "bo", "bo"]],
  ])("%s", async (_case, steps) => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const commonsId = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "commons", name: "All" });
    await addKey(w.t, commonsId, w.ada.userId);
    const [invite] = await w.ada.as.query(api.invites.list, { companyId: w.companyId });
    const said: Id<"messages">[] = [];
    const times: { step: Step; at: number; n: number }[] = [];
    let version = 1;
    for (const step of steps) {
      vi.advanceTimersByTime(1_000);
      times.push({ step, at: Date.now(), n: said.length });
      if (step === "says") said.push(await w.ada.as.mutation(api.messages.send, { spaceId: commonsId, enc: box(version), mentionHandles: [] }));
      else if (step === "boAway") {
        await w.bo.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.bo.userId });
        await w.bo.as.mutation(api.invites.accept, { code: invite.code });
        // Leaving retired the key: what follows is sealed under the next one.
        await addKey(w.t, commonsId, w.ada.userId, ++version);
      } else await w[step].as.mutation(api.spaces.markRead, { spaceId: commonsId });
    }
    const rows = await w.t.run((ctx) => ctx.db.query("reads").collect());
    const keys = rows.map((r) => `${r.messageId} ${r.userId}`);
    expect(new Set(keys).size).toBe(keys.length);
    // Each reader's time is that of their first mark after the message, kept through leaving.
    for (const [i, id] of said.entries()) {
      const after = times.slice(times.findIndex((t) => t.step === "says" && t.n === i) + 1);
      const expected = (["bo", "cy"] as const).flatMap((who) => after.filter((t) => t.step === who).slice(0, 1).map((t) => [cap(who), t.at]));
      const report = await w.ada.as.query(api.messages.readBy, { messageId: id });
      expect(report!.read.map((r) => [r.name, r.readAt]).sort()).toEqual(expected.sort());
    }
  });

  test("a deleted message has no report; a plain older one quotes its text", async () => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await w.ada.as.mutation(api.messages.remove, { messageId: id });
    expect(await w.ada.as.query(api.messages.readBy, { messageId: id })).toBeNull();
    const plain = await w.t.run((ctx) => ctx.db.insert("messages", { spaceId: w.spaceId, authorId: w.ada.userId, kind: "text", body: "old words" }));
    expect(await w.ada.as.query(api.messages.readBy, { messageId: plain })).toMatchObject({ enc: null, excerpt: "old words", read: [], notYet: [{ name: "Bo" }] });
  });
});
