import { afterEach, describe, expect, test, vi } from "vitest";
import { api, internal } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { adaSays, box, conversationWorld, type World } from "../testing/conversationWorld";
import { storedBy } from "../testing/backendFixture";
import { MAX_FILE_BYTES, TYPING_WINDOW_MS } from "./lib/messageRules";

// The conversation page's other calls: the space view, read marks, the table,
// presence and shared files.

afterEach(() => {
  vi.useRealTimers();
});

const view = (w: World, who: "ada" | "bo" = "ada") => w[who].as.query(api.spaces.get, { spaceId: w.spaceId });

describe("spaces.get", () => {
  test.each([
    ["signed out", (w: World) => w.t.query(api.spaces.get, { spaceId: w.spaceId })],
    ["a non-member", (w: World) => w.cy.as.query(api.spaces.get, { spaceId: w.spaceId })],
    ["another company", (w: World) => w.eve.as.query(api.spaces.get, { spaceId: w.spaceId })],
  ])("is null for %s", async (_what, read) => {
    expect(await read(await conversationWorld())).toBeNull();
  });

  test("a duet shows the other person, who is here while their page beats", async () => {
    const w = await conversationWorld();
    const duet = await w.ada.as.mutation(api.spaces.openDuet, { companyId: w.companyId, withUserId: w.bo.userId });
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: duet });
    const seen = await w.ada.as.query(api.spaces.get, { spaceId: duet });
    expect(seen).toMatchObject({ kind: "duet", name: "Bo", memberCount: 2, lastReadAt: 0, typing: [], onTheTable: null });
    expect(seen!.other).toMatchObject({ name: "Bo", here: true });
    expect(seen!.here.map((h) => h.userId)).toEqual([w.bo.userId]);
  });

  test("the viewer is among the people here, as the details page counts them; only others type", async () => {
    const w = await conversationWorld();
    const hereIds = async () => (await view(w))!.here.map((h) => h.userId).sort();
    const onDetails = async () => {
      const info = (await w.ada.as.query(api.spaces.info, { spaceId: w.spaceId }))!;
      const now = Date.now();
      return info.members.filter((m) => m.lastSeenAt !== null && now - m.lastSeenAt < info.presenceWindowMs).map((m) => m.userId).sort();
    };
    await w.ada.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId, typing: true });
    expect(await hereIds()).toEqual([w.ada.userId]);
    expect(await onDetails()).toEqual(await hereIds());
    expect((await view(w))!.typing).toEqual([]);
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId });
    expect(await hereIds()).toEqual([w.ada.userId, w.bo.userId].sort());
    expect(await onDetails()).toEqual(await hereIds());
  });
});

describe("spaces.markRead", () => {
  test("the mark moves forward by the server's clock, shows to others as a reader, and clears unread", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    await adaSays(w);
    vi.advanceTimersByTime(1000);
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    const marked = (await view(w, "bo"))!.lastReadAt;
    expect(marked).toBe(Date.now());
    expect((await view(w, "ada"))!.readers).toMatchObject([{ name: "Bo", lastReadAt: marked }]);
    expect((await w.bo.as.query(api.spaces.mine, { companyId: w.companyId }))[0].unread).toBe(0);
    await expect(w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId })).rejects.toThrow("not in that conversation");
  });

  test.each(["loop", "commons"] as const)("in a %s the readers are the members with a mark, less the viewer and anyone gone", async (kind) => {
    const w = await conversationWorld();
    const spaceId = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind, name: "Read", memberIds: [w.bo.userId, w.cy.userId] });
    const readers = async (who: "ada" | "bo" | "cy") => (await w[who].as.query(api.spaces.get, { spaceId }))!.readers.map((r) => r.name).sort();
    expect(await readers("ada")).toEqual([]);
    for (const who of ["bo", "cy"] as const) await w[who].as.mutation(api.spaces.markRead, { spaceId });
    expect(await readers("ada")).toEqual(["Bo", "Cy"]);
    expect(await readers("cy")).toEqual(["Bo"]);
    // Each viewer's own mark is theirs alone; one who never read has none.
    const seenByAda = (await w.ada.as.query(api.spaces.get, { spaceId }))!;
    expect(seenByAda.lastReadAt).toBe(0);
    for (const who of ["bo", "cy"] as const) {
      const own = (await w[who].as.query(api.spaces.get, { spaceId }))!.lastReadAt;
      expect(own).toBe(seenByAda.readers.find((r) => r.userId === w[who].userId)!.lastReadAt);
    }
    await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.cy.userId });
    expect(await readers("ada")).toEqual(["Bo"]);
    expect((await w.ada.as.query(api.spaces.get, { spaceId }))!.memberCount).toBe(2);
  });

  test("reading a commons for the first time keeps a mark there", async () => {
    const w = await conversationWorld();
    const commons = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "commons", name: "All" });
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: commons });
    expect((await w.cy.as.query(api.spaces.get, { spaceId: commons }))!.lastReadAt).toBeGreaterThan(0);
  });
});

describe("spaces.setOnTheTable", () => {
  test("one message per space: putting another replaces it; clearing empties it; a deleted one drops off", async () => {
    const w = await conversationWorld();
    const first = await adaSays(w);
    const second = await adaSays(w);
    await w.bo.as.mutation(api.spaces.setOnTheTable, { spaceId: w.spaceId, messageId: first });
    await w.ada.as.mutation(api.spaces.setOnTheTable, { spaceId: w.spaceId, messageId: second });
    const table = (await view(w, "bo"))!.onTheTable;
    expect(table).toMatchObject({ messageId: second, text: "", mine: false, setBy: { name: "Ada" } });
    expect(table!.enc).toMatchObject({ v: 1 });
    await w.ada.as.mutation(api.messages.remove, { messageId: second });
    expect((await view(w))!.onTheTable).toBeNull();
    await w.ada.as.mutation(api.messages.restore, { messageId: second });
    expect((await view(w))!.onTheTable).toMatchObject({ messageId: second, mine: true });
    await w.bo.as.mutation(api.spaces.setOnTheTable, { spaceId: w.spaceId });
    expect((await view(w))!.onTheTable).toBeNull();
  });

  test.each([
    ["a non-member", (w: World, id: Id<"messages">) => w.cy.as.mutation(api.spaces.setOnTheTable, { spaceId: w.spaceId, messageId: id }), "not in that conversation"],
    ["a deleted message", async (w: World, id: Id<"messages">) => {
      await w.ada.as.mutation(api.messages.remove, { messageId: id });
      return w.ada.as.mutation(api.spaces.setOnTheTable, { spaceId: w.spaceId, messageId: id });
    }, "gone"],
    ["another space's message", async (w: World, id: Id<"messages">) => {
      const commons = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "commons", name: "All" });
      return w.ada.as.mutation(api.spaces.setOnTheTable, { spaceId: commons, messageId: id });
    }, "gone"],
    ["a duet", async (w: World) => {
      const duet = await w.ada.as.mutation(api.spaces.openDuet, { companyId: w.companyId, withUserId: w.bo.userId });
      return w.ada.as.mutation(api.spaces.setOnTheTable, { spaceId: duet });
    }, "Duets have no table."],
  ])("refuses %s", async (_what, call, message) => {
    const w = await conversationWorld();
    const id = await adaSays(w);
    await expect(call(w, id)).rejects.toThrow(message);
    expect((await view(w))!.onTheTable).toBeNull();
  });
});

describe("presence.heartbeat", () => {
  test("typing shows to others until its window ends; sending ends it; presence outlasts the heartbeat", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId, typing: true });
    const [typing] = (await view(w))!.typing;
    expect(typing.name).toBe("Bo");
    expect(typing.until - Date.now()).toBeGreaterThan(TYPING_WINDOW_MS - 50);
    expect((await view(w, "bo"))!.typing).toEqual([]);
    vi.advanceTimersByTime(TYPING_WINDOW_MS + 1);
    expect((await view(w))!.typing).toEqual([]);
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId, typing: true });
    await w.bo.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] });
    expect((await view(w))!.typing).toEqual([]);
    vi.advanceTimersByTime(25_000);
    expect((await view(w))!.here.map((h) => h.name)).toEqual(["Bo"]);
    await expect(w.cy.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId })).rejects.toThrow("not in that conversation");
  });

  test("a message after the typing window ran out leaves the presence row unwritten", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const row = () => w.t.run(async (ctx) => (await ctx.db.query("presence").collect())[0]);
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId, typing: true });
    vi.advanceTimersByTime(TYPING_WINDOW_MS + 1);
    const before = await row();
    await w.bo.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] });
    // Nobody is shown typing either way; a write would only re-run every member's page.
    expect(await row()).toEqual(before);
    expect((await view(w))!.typing).toEqual([]);
  });

  test("someone who stops beating leaves “here now” by a write of their row, so live readers hear of it", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const row = () => w.t.run(async (ctx) => (await ctx.db.query("presence").collect())[0]);
    const pending = () =>
      w.t.run(async (ctx) => (await ctx.db.system.query("_scheduled_functions").collect()).filter((j) => j.state.kind === "pending").length);
    const here = async () => (await view(w))!.here.map((h) => h.name);
    const wait = async (ms: number) => {
      vi.advanceTimersByTime(ms);
      await w.t.finishInProgressScheduledFunctions();
    };

    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId });
    await wait(20_000);
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId });
    expect(await pending()).toBe(1);
    // The first check finds a later heartbeat and waits for that one's window.
    await wait(41_000);
    expect((await row()).goneAt).toBeUndefined();
    expect(await here()).toEqual(["Bo"]);
    expect(await pending()).toBe(1);
    await wait(20_000);
    expect((await row()).goneAt).toBeDefined();
    expect(await here()).toEqual([]);
    expect(await pending()).toBe(0);
    // Coming back clears the stamp and starts one new check.
    await w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId });
    expect((await row()).goneAt).toBeUndefined();
    expect(await here()).toEqual(["Bo"]);
    expect(await pending()).toBe(1);
  });
});

describe("internal.spaces.presence", () => {
  test("a heartbeat of someone already here leaves it as it was; an arrival, typing or leaving changes it", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const shared = () => w.t.query(internal.spaces.presence, { spaceId: w.spaceId });
    const beat = (who: "ada" | "bo", typing?: boolean) => w[who].as.mutation(api.presence.heartbeat, { spaceId: w.spaceId, typing });
    await beat("bo");
    vi.advanceTimersByTime(1_000);
    await beat("ada");
    const both = await shared();
    expect(both.here.map((p) => p.name)).toEqual(["Bo", "Ada"]);
    expect(both.typing).toEqual([]);
    for (const who of ["ada", "bo", "ada"] as const) {
      vi.advanceTimersByTime(20_000);
      await beat(who);
      expect(await shared(), `after ${who}'s beat`).toEqual(both);
    }
    await beat("bo", true);
    const typing = await shared();
    expect(typing.here).toEqual(both.here);
    expect(typing.typing.map((t) => t.face.name)).toEqual(["Bo"]);
    expect(typing.typing[0].until - Date.now()).toBeGreaterThan(TYPING_WINDOW_MS - 50);
    // Both windows run out: the expiry job's writes take them out.
    vi.advanceTimersByTime(61_000);
    await w.t.finishInProgressScheduledFunctions();
    expect(await shared()).toEqual({ here: [], typing: [] });
    await beat("bo");
    expect((await shared()).here.map((p) => p.name)).toEqual(["Bo"]);
  });
});

describe("typing signals", () => {
  test("a typing signal while more than half the window is left keeps it; a later one moves it, and typing never lapses between", async () => {
    vi.useFakeTimers();
    const w = await conversationWorld();
    const shared = () => w.t.query(internal.spaces.presence, { spaceId: w.spaceId });
    const until = async () => (await shared()).typing.find((t) => t.face.name === "Bo")!.until;
    const typed = () => w.bo.as.mutation(api.presence.heartbeat, { spaceId: w.spaceId, typing: true });
    await typed();
    const first = await until();
    expect(first - Date.now()).toBeGreaterThan(TYPING_WINDOW_MS - 50);
    // The composer's signals, at most one every 2,500 ms: [ms since the last, window kept].
    const steps: [number, boolean][] = [[2_500, true], [500, true], [2_500, false], [1_000, true], [TYPING_WINDOW_MS, false]];
    let last = first;
    for (const [after, kept] of steps) {
      vi.advanceTimersByTime(after);
      await typed();
      const now = await until();
      if (kept) expect(now, `${after} ms later`).toBe(last);
      else expect(now - Date.now(), `${after} ms later`).toBeGreaterThan(TYPING_WINDOW_MS - 50);
      expect(now - Date.now()).toBeGreaterThan(TYPING_WINDOW_MS / 2 - 50);
      last = now;
    }
  });
});

/** Stores bytes as an upload would, after the caller has asked for an address; the record names them. */
async function upload(w: World, who: "ada" | "bo", bytes = 64) {
  await w[who].as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
  return await storedBy(w.t, w[who], new Blob([new Uint8Array(bytes)]));
}
const attachArgs = (w: World, storageId: Id<"_storage">) => ({
  spaceId: w.spaceId,
  storageId,
  kind: "file" as const,
  meta: box(),
  blobIv: box().iv,
});

describe("files", () => {
  test("an upload of the caller's becomes a sealed file message with a download address", async () => {
    const w = await conversationWorld();
    const storageId = await upload(w, "ada");
    const args = attachArgs(w, storageId);
    await w.ada.as.mutation(api.files.attach, { ...args, kind: "image" });
    const [m] = await w.bo.as.query(api.messages.list, { spaceId: w.spaceId });
    expect(m).toMatchObject({ kind: "image", file: { meta: args.meta, blobIv: args.blobIv } });
    expect(m.file!.url).toEqual(expect.any(String));
    expect(m.file!.name).toBeUndefined();
  });

  test.each([
    ["someone else's attached upload", async (w: World) => {
      const id = await upload(w, "bo");
      await w.bo.as.mutation(api.files.attach, attachArgs(w, id));
      await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
      return id;
    }, "isn't yours"],
    ["an upload made before the caller asked for an address", async (w: World) => {
      const id = await w.t.run((ctx) => ctx.storage.store(new Blob([new Uint8Array(8)])));
      // Times are in milliseconds: asked in the same one, the upload would count as after it.
      await new Promise((r) => setTimeout(r, 5));
      await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
      return id;
    }, "isn't yours"],
    ["someone's profile photo", async (w: World) => {
      await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
      await w.bo.as.mutation(api.profiles.photoUploadUrl, { companyId: w.companyId });
      const id = await w.t.run((ctx) => ctx.storage.store(new Blob([new Uint8Array(8)], { type: "image/png" })));
      await w.bo.as.mutation(api.profiles.setPhoto, { companyId: w.companyId, storageId: id });
      return id;
    }, "already shared"],
    ["an upload without an address", (w: World) => w.t.run((ctx) => ctx.storage.store(new Blob([new Uint8Array(8)]))), "isn't yours"],
    ["another member's upload, though the caller's ticket is older", async (w: World) => {
      await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
      return await upload(w, "bo");
    }, "isn't yours"],
  ])("refuses %s", async (_what, prepare, message) => {
    const w = await conversationWorld();
    const storageId = await prepare(w);
    const before = (await w.ada.as.query(api.messages.list, { spaceId: w.spaceId })).length;
    await expect(w.ada.as.mutation(api.files.attach, attachArgs(w, storageId))).rejects.toThrow(message);
    expect(await w.ada.as.query(api.messages.list, { spaceId: w.spaceId })).toHaveLength(before);
  });

  // Hashing 50 MB in the test backend is slow on a loaded machine.
  test("a file of exactly 50 MB plus its tag is taken, one byte more is refused; one upload is attached only once", { timeout: 120_000 }, async () => {
    const w = await conversationWorld();
    const over = await upload(w, "ada", MAX_FILE_BYTES + 1);
    await expect(w.ada.as.mutation(api.files.attach, attachArgs(w, over))).rejects.toThrow("over the 50 MB limit");
    const storageId = await upload(w, "ada", MAX_FILE_BYTES);
    await w.ada.as.mutation(api.files.attach, attachArgs(w, storageId));
    expect(await w.ada.as.query(api.messages.list, { spaceId: w.spaceId })).toHaveLength(1);
    await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
    await expect(w.ada.as.mutation(api.files.attach, attachArgs(w, storageId))).rejects.toThrow("already shared");
  });

  test.each([
    ["a non-member asks for an address", (w: World) => w.cy.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId }), "not in that conversation"],
    ["another company attaches", (w: World, id: Id<"_storage">) => w.eve.as.mutation(api.files.attach, attachArgs(w, id)), "not in that conversation"],
    ["a meta box under a missing key version", (w: World, id: Id<"_storage">) => w.ada.as.mutation(api.files.attach, { ...attachArgs(w, id), meta: box(4) }), "key this conversation"],
    ["a malformed file IV", (w: World, id: Id<"_storage">) => w.ada.as.mutation(api.files.attach, { ...attachArgs(w, id), blobIv: "x" }), "malformed"],
  ])("refused: %s", async (_what, call, message) => {
    const w = await conversationWorld();
    const storageId = await upload(w, "ada");
    await expect(call(w, storageId)).rejects.toThrow(message);
  });

  test("tickets are limited while open", async () => {
    const w = await conversationWorld();
    for (let i = 0; i < 20; i++) await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
    await expect(w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId })).rejects.toThrow("Too many uploads");
  });
});
