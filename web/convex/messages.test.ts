import { afterEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { adaSays, addKey, box, conversationWorld, type World } from "../testing/conversationWorld";
import { RESTORE_WINDOW_MS } from "./lib/messageRules";

afterEach(() => {
  vi.useRealTimers();
});

const list = (w: World, who: "ada" | "bo" = "ada") => w[who].as.query(api.messages.list, { spaceId: w.spaceId });

describe("messages.send and list", () => {
  test("both members see the sealed text oldest first, with author, mine and mentions", async () => {
    const w = await conversationWorld();
    const first = await adaSays(w, ["bo", "nobody", "cy"]);
    const enc = box();
    const second = await w.bo.as.mutation(api.messages.send, { spaceId: w.spaceId, enc, mentionHandles: [] });
    const seen = await list(w, "bo");
    expect(seen.map((m) => m._id)).toEqual([first, second]);
    expect(seen[0]).toMatchObject({ kind: "text", mine: false, mentionsMe: true, reactions: [], replyCount: 0 });
    expect(seen[0].author).toMatchObject({ name: "Ada", handle: "ada", photo: null });
    expect(seen[1]).toMatchObject({ enc, mine: true, mentionsMe: false });
    expect(seen[1].body).toBeUndefined();
    // Cy is named but not in the loop: no mention row for them.
    const rows = await w.t.run((ctx) => ctx.db.query("mentions").collect());
    expect(rows.map((r) => r.userId)).toEqual([w.bo.userId]);
  });

  test("a mention makes the rail light up for the mentioned person only", async () => {
    const w = await conversationWorld();
    await adaSays(w, ["bo"]);
    const [row] = await w.bo.as.query(api.spaces.mine, { companyId: w.companyId });
    expect(row).toMatchObject({ unread: 1, mentionsMe: true, preview: { who: "Ada" } });
  });

  test("lists only the newest 200 top-level messages; replies stay out and count on the parent", async () => {
    const w = await conversationWorld();
    const ids: Id<"messages">[] = [];
    await w.t.run(async (ctx) => {
      for (let i = 0; i < 205; i++) {
        ids.push(await ctx.db.insert("messages", { spaceId: w.spaceId, authorId: w.ada.userId, kind: "text", body: `m${i}` }));
      }
    });
    await w.bo.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [], parentId: ids[204] });
    const seen = await list(w);
    expect(seen).toHaveLength(200);
    expect(seen[0].body).toBe("m5");
    expect(seen[199]).toMatchObject({ _id: ids[204], replyCount: 1, lastReplyByMe: false });
    expect(seen[199].repliers.map((r) => r.name)).toEqual(["Bo"]);
  });

  test.each([
    ["a key version the space doesn't have", (w: World) => ({ spaceId: w.spaceId, enc: box(2), mentionHandles: [] }), "key this conversation doesn't have"],
    ["a malformed IV", (w: World) => ({ spaceId: w.spaceId, enc: { ...box(), iv: "short" }, mentionHandles: [] }), "malformed"],
    ["an oversized box", (w: World) => ({ spaceId: w.spaceId, enc: box(1, 70_000), mentionHandles: [] }), "too long"],
    ["a malformed handle", (w: World) => ({ spaceId: w.spaceId, enc: box(), mentionHandles: ["Bo!"] }), "mention is malformed"],
  ])("refuses %s and stores nothing", async (_what, args, message) => {
    const w = await conversationWorld();
    await expect(w.ada.as.mutation(api.messages.send, args(w))).rejects.toThrow(message);
    expect(await list(w)).toEqual([]);
  });

  test("a reply needs a top-level message of the same space", async () => {
    const w = await conversationWorld();
    const parent = await adaSays(w);
    const reply = await w.bo.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [], parentId: parent });
    const other = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "loop", name: "Other", memberIds: [w.bo.userId] });
    await addKey(w.t, other, w.ada.userId);
    for (const parentId of [reply, parent]) {
      const spaceId = parentId === parent ? other : w.spaceId;
      await expect(w.ada.as.mutation(api.messages.send, { spaceId, enc: box(), mentionHandles: [], parentId })).rejects.toThrow("thread is gone");
    }
  });
});

// Who may call what: every mutation refuses outsiders the same way.
const refusals: [string, (w: World, id: Id<"messages">) => Promise<unknown>, string][] = [
  ["signed out sends", (w) => w.t.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] }), "Sign in first."],
  ["a non-member sends", (w) => w.cy.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] }), "not in that conversation"],
  ["another company sends", (w) => w.eve.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] }), "not in that conversation"],
  ["a non-member edits", (w, id) => w.cy.as.mutation(api.messages.edit, { messageId: id, enc: box(), mentionHandles: [] }), "gone"],
  ["another author edits", (w, id) => w.bo.as.mutation(api.messages.edit, { messageId: id, enc: box(), mentionHandles: [] }), "Only its author"],
  ["another author deletes", (w, id) => w.bo.as.mutation(api.messages.remove, { messageId: id }), "Only its author"],
  ["another author restores", (w, id) => w.bo.as.mutation(api.messages.restore, { messageId: id }), "Only its author"],
  ["another company reacts", (w, id) => w.eve.as.mutation(api.messages.react, { messageId: id, emoji: "👍" }), "gone"],
  ["signed out reacts", (w, id) => w.t.mutation(api.messages.react, { messageId: id, emoji: "👍" }), "Sign in first."],
  ["an edit under a missing key version", (w, id) => w.ada.as.mutation(api.messages.edit, { messageId: id, enc: box(3), mentionHandles: [] }), "key this conversation"],
];

describe("access", () => {
  test.each(refusals)("refused: %s", async (_what, call, message) => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await expect(call(w, id)).rejects.toThrow(message);
    const [m] = await list(w);
    expect(m).toMatchObject({ _id: id, reactions: [] });
    expect(m.editedAt).toBeUndefined();
    expect(m.deletedAt).toBeUndefined();
  });

  test.each([
    ["signed out", (w: World) => w.t.query(api.messages.list, { spaceId: w.spaceId })],
    ["a non-member", (w: World) => w.cy.as.query(api.messages.list, { spaceId: w.spaceId })],
    ["another company", (w: World) => w.eve.as.query(api.messages.list, { spaceId: w.spaceId })],
  ])("the list is empty for %s", async (_what, read) => {
    const w = await conversationWorld();
    await adaSays(w);
    expect(await read(w)).toEqual([]);
  });
});

describe("mentions in the list", () => {
  // The page finds who each message mentions in one read; past its bound each reader reads their own.
  test.each([
    ["a few mentions", 0],
    ["more mentions than the page reads at once", 4001],
  ])("with %s, each reader sees only their own mention", async (_what, extra) => {
    const w = await conversationWorld();
    const forBo = await adaSays(w, ["bo"]);
    const forNobody = await adaSays(w);
    await w.t.run(async (ctx) => {
      const at = (await ctx.db.get("messages", forNobody))!._creationTime;
      for (let i = 0; i < extra; i++) await ctx.db.insert("mentions", { messageId: forNobody, spaceId: w.spaceId, userId: w.ada.userId, at });
    });
    const flags = async (who: "ada" | "bo") => (await list(w, who)).map((m) => m.mentionsMe);
    expect(await flags("bo")).toEqual([true, false]);
    expect(await flags("ada")).toEqual([false, extra > 0]);
    await w.ada.as.mutation(api.messages.edit, { messageId: forBo, enc: box(), mentionHandles: [] });
    expect(await flags("bo")).toEqual([false, false]);
  });
});

describe("edit, remove and restore", () => {
  test("an edit replaces the box (and a plain body) and the mentions", async () => {
    const w = await conversationWorld();
    const id = await w.t.run((ctx) => ctx.db.insert("messages", { spaceId: w.spaceId, authorId: w.ada.userId, kind: "text", body: "plain" }));
    const enc = box();
    await w.ada.as.mutation(api.messages.edit, { messageId: id, enc, mentionHandles: ["bo"] });
    const [m] = await list(w, "bo");
    expect(m).toMatchObject({ enc, mentionsMe: true });
    expect(m.body).toBeUndefined();
    expect(m.editedAt).toBeTypeOf("number");
    await w.ada.as.mutation(api.messages.edit, { messageId: id, enc: box(), mentionHandles: [] });
    expect((await list(w, "bo"))[0].mentionsMe).toBe(false);
  });

  test("a deleted message stays listed without text or reactions, and cannot be edited or reacted to", async () => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await w.bo.as.mutation(api.messages.react, { messageId: id, emoji: "🔥" });
    await w.ada.as.mutation(api.messages.remove, { messageId: id });
    const [m] = await list(w, "bo");
    expect(m).toMatchObject({ _id: id, reactions: [] });
    expect(m.deletedAt).toBeTypeOf("number");
    expect(m.enc).toBeUndefined();
    await expect(w.ada.as.mutation(api.messages.edit, { messageId: id, enc: box(), mentionHandles: [] })).rejects.toThrow("deleted");
    await expect(w.bo.as.mutation(api.messages.react, { messageId: id, emoji: "👍" })).rejects.toThrow("deleted");
    await expect(w.ada.as.mutation(api.messages.remove, { messageId: id })).rejects.toThrow("deleted");
    // The sealed text was kept for undo.
    expect((await w.t.run((ctx) => ctx.db.get(id)))!.enc).toBeDefined();
  });

  test("restore brings the text back within the window and is too late after it", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const id = await adaSays(w);
    await w.ada.as.mutation(api.messages.remove, { messageId: id });
    vi.advanceTimersByTime(8_000 + 2_000);
    await w.ada.as.mutation(api.messages.restore, { messageId: id });
    const [back] = await list(w);
    expect(back.deletedAt).toBeUndefined();
    expect(back.enc).toBeDefined();

    await w.ada.as.mutation(api.messages.remove, { messageId: id });
    vi.advanceTimersByTime(RESTORE_WINDOW_MS + 1);
    await expect(w.ada.as.mutation(api.messages.restore, { messageId: id })).rejects.toThrow("Too late to undo that one.");
    expect((await list(w))[0].deletedAt).toBeTypeOf("number");
  });
});

describe("messages.react", () => {
  const counts = async (w: World, who: "ada" | "bo") => (await list(w, who))[0].reactions;

  test("one reaction per person: the same emoji takes it away, another moves it", async () => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await w.ada.as.mutation(api.messages.react, { messageId: id, emoji: "👍" });
    await w.bo.as.mutation(api.messages.react, { messageId: id, emoji: "👍" });
    expect(await counts(w, "bo")).toEqual([{ emoji: "👍", count: 2, mine: true }]);
    await w.bo.as.mutation(api.messages.react, { messageId: id, emoji: "🔥" });
    expect(await counts(w, "bo")).toEqual([
      { emoji: "👍", count: 1, mine: false },
      { emoji: "🔥", count: 1, mine: true },
    ]);
    await w.bo.as.mutation(api.messages.react, { messageId: id, emoji: "🔥" });
    expect(await counts(w, "ada")).toEqual([{ emoji: "👍", count: 1, mine: true }]);
  });

  test.each(["👍", "👍🏽", "❤️", "👩‍💻", "🇫🇷", "1️⃣"])("takes the emoji %s", async (emoji) => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await w.bo.as.mutation(api.messages.react, { messageId: id, emoji });
    expect(await counts(w, "bo")).toEqual([{ emoji, count: 1, mine: true }]);
  });

  test.each(["", "a", "👍👍", "👍 ", "../👍", "<b>", "🔥".repeat(20)])("refuses %j", async (emoji) => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await expect(w.bo.as.mutation(api.messages.react, { messageId: id, emoji })).rejects.toThrow("single emoji");
  });
});
