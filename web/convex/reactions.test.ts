import { afterEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import { adaSays, box, conversationWorld, type World } from "../testing/conversationWorld";

// The celebration's server side: which reactions Ada's screen still has to
// celebrate, and the watermark that retires them.

afterEach(() => {
  vi.useRealTimers();
});

const forMe = (w: World, who: "ada" | "bo" = "ada") => w[who].as.query(api.reactions.forMe, { spaceId: w.spaceId });
const mark = (w: World, upTo: number, who: "ada" | "bo" = "ada") =>
  w[who].as.mutation(api.reactions.markCelebrated, { spaceId: w.spaceId, upTo });
const react = (w: World, who: "ada" | "bo" | "cy", messageId: Awaited<ReturnType<typeof adaSays>>, emoji: string) =>
  w[who].as.mutation(api.messages.react, { messageId, emoji });

/** Ada's message with Bo's reaction a second later. */
async function reacted(w: World, emoji: string) {
  const messageId = await adaSays(w);
  vi.advanceTimersByTime(1000);
  await react(w, "bo", messageId, emoji);
  return messageId;
}

describe("reactions.forMe", () => {
  test.each([
    ["signed out", (w: World) => w.t.query(api.reactions.forMe, { spaceId: w.spaceId })],
    ["a non-member", (w: World) => w.cy.as.query(api.reactions.forMe, { spaceId: w.spaceId })],
    ["another company", (w: World) => w.eve.as.query(api.reactions.forMe, { spaceId: w.spaceId })],
    ["an id that names no space", (w: World) => w.ada.as.query(api.reactions.forMe, { spaceId: "nonsense" })],
  ])("is empty for %s", async (_what, read) => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    await reacted(w, "👍");
    expect(await read(w)).toEqual([]);
  });

  test("lists others' reactions to my messages oldest first, with who and the sealed text", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const messageId = await adaSays(w);
    vi.advanceTimersByTime(1000);
    await react(w, "bo", messageId, "🔥");
    const boAt = Date.now();
    vi.advanceTimersByTime(1000);
    // Ada's own reaction is never celebrated to her.
    await react(w, "ada", messageId, "👍");
    const [listed] = await w.ada.as.query(api.messages.list, { spaceId: w.spaceId });
    const seen = await forMe(w);
    expect(seen).toEqual([
      { _id: expect.any(String), messageId, emoji: "🔥", at: boAt, by: { name: "Bo" }, enc: listed.enc, excerpt: "" },
    ]);
    // Bo reacted to Ada's message, not to one of his own.
    expect(await forMe(w, "bo")).toEqual([]);
  });

  test("a reaction moved to another emoji is listed once, as the new one", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const messageId = await adaSays(w);
    await react(w, "bo", messageId, "👍");
    vi.advanceTimersByTime(1000);
    await react(w, "bo", messageId, "🙏");
    expect((await forMe(w)).map((r) => r.emoji)).toEqual(["🙏"]);
  });

  test("reactions of a deleted message drop off", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const messageId = await reacted(w, "👍");
    await w.ada.as.mutation(api.messages.remove, { messageId });
    expect(await forMe(w)).toEqual([]);
  });
});

describe("reactions.markCelebrated", () => {
  test("retires reactions up to the mark, keeps later ones, and never moves back", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const first = await adaSays(w);
    const second = await adaSays(w);
    vi.advanceTimersByTime(1000);
    await react(w, "bo", first, "👍");
    const firstAt = Date.now();
    vi.advanceTimersByTime(1000);
    await react(w, "bo", second, "🔥");
    const secondAt = Date.now();

    await mark(w, firstAt);
    expect((await forMe(w)).map((r) => r.at)).toEqual([secondAt]);
    // An older mark arriving late changes nothing.
    await mark(w, firstAt - 5000);
    expect((await forMe(w)).map((r) => r.at)).toEqual([secondAt]);
    await mark(w, secondAt);
    expect(await forMe(w)).toEqual([]);
    // Bo's list is his own: Ada's mark is not his.
    const boMessage = await w.bo.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] });
    await react(w, "ada", boMessage, "🙏");
    expect((await forMe(w, "bo")).map((r) => r.emoji)).toEqual(["🙏"]);
  });

  test("a mark ahead of the server's clock stops at now, so later reactions still come", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const messageId = await adaSays(w);
    await mark(w, Date.now() + 3_600_000);
    vi.advanceTimersByTime(1000);
    await react(w, "bo", messageId, "👍");
    expect((await forMe(w)).map((r) => r.emoji)).toEqual(["👍"]);
  });

  test("the commons keeps a mark for a member without a row there", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const commons = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "commons", name: "All" });
    await w.cy.as.mutation(api.reactions.markCelebrated, { spaceId: commons, upTo: Date.now() });
    const row = await w.t.run((ctx) =>
      ctx.db.query("spaceMembers").withIndex("by_space_and_user", (q) => q.eq("spaceId", commons).eq("userId", w.cy.userId)).unique(),
    );
    expect(row?.celebratedUpTo).toBe(Date.now());
  });

  test.each([
    ["signed out", (w: World) => w.t.mutation(api.reactions.markCelebrated, { spaceId: w.spaceId, upTo: 1 })],
    ["a non-member", (w: World) => w.cy.as.mutation(api.reactions.markCelebrated, { spaceId: w.spaceId, upTo: 1 })],
    ["another company", (w: World) => w.eve.as.mutation(api.reactions.markCelebrated, { spaceId: w.spaceId, upTo: 1 })],
  ])("refuses %s and leaves no mark", async (_what, call) => {
    const w = await conversationWorld();
    await expect(call(w)).rejects.toThrow();
    const rows = await w.t.run((ctx) => ctx.db.query("spaceMembers").collect());
    expect(rows.filter((r) => r.celebratedUpTo !== undefined)).toEqual([]);
  });
});
