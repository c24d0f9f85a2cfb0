import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { storedBy } from "../testing/backendFixture";
import { box, conversationWorld, type World } from "../testing/conversationWorld";
import { RESTORE_WINDOW_MS, UPLOAD_TICKET_MS } from "./lib/messageRules";
import { GRACE_MS } from "./storageSweep";

// Stored files end: uploads nobody claimed go once their tickets lapse, and a
// deleted message's bytes go once it can no longer be restored.

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const MINUTE = 60_000;

async function upload(w: World, type?: string) {
  await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
  return await storedBy(w.t, w.ada, new Blob([new Uint8Array(32)], type ? { type } : {}));
}
const attach = (w: World, storageId: Id<"_storage">) =>
  w.ada.as.mutation(api.files.attach, { spaceId: w.spaceId, storageId, kind: "file", meta: box(), blobIv: box().iv });
const stored = (w: World) => w.t.run(async (ctx) => (await ctx.db.system.query("_storage").collect()).map((f) => f._id));
/** Lets `ms` pass and runs what fell due meanwhile. */
async function pass(w: World, ms: number) {
  vi.advanceTimersByTime(ms);
  await w.t.finishInProgressScheduledFunctions();
}

describe("the sweep of stored files", () => {
  test("an upload nobody claimed is deleted after its ticket lapses; claimed ones stay", async () => {
    const w = await conversationWorld();
    const shared = await upload(w);
    await attach(w, shared);
    const forgotten = await upload(w);
    const photo = await (async () => {
      await w.bo.as.mutation(api.profiles.photoUploadUrl, { companyId: w.companyId });
      const id = await storedBy(w.t, w.bo, new Blob([new Uint8Array(8)], { type: "image/png" }));
      await w.bo.as.mutation(api.profiles.setPhoto, { companyId: w.companyId, storageId: id });
      return id;
    })();
    // Still claimable while the ticket is open.
    await pass(w, UPLOAD_TICKET_MS - MINUTE);
    expect((await stored(w)).sort()).toEqual([shared, forgotten, photo].sort());
    await w.t.finishAllScheduledFunctions(vi.runAllTimers);
    expect((await stored(w)).sort()).toEqual([shared, photo].sort());
  });

  test("an upload arriving late in a ticket's life is still swept, after the sweep had found nothing", async () => {
    const w = await conversationWorld();
    await w.ada.as.mutation(api.files.uploadUrl, { spaceId: w.spaceId });
    await pass(w, UPLOAD_TICKET_MS - MINUTE);
    const late = await storedBy(w.t, w.ada, new Blob([new Uint8Array(8)]));
    await pass(w, 5 * MINUTE);
    expect(await stored(w)).toEqual([late]);
    await w.t.finishAllScheduledFunctions(vi.runAllTimers);
    expect(await stored(w)).toEqual([]);
  });

  test("a deleted file message loses its bytes after the restore window; a restored one keeps them", async () => {
    const w = await conversationWorld();
    const gone = await upload(w);
    const goneId = await attach(w, gone);
    const kept = await upload(w);
    const keptId = await attach(w, kept);
    await w.ada.as.mutation(api.messages.remove, { messageId: goneId });
    await w.ada.as.mutation(api.messages.remove, { messageId: keptId });
    await w.ada.as.mutation(api.messages.restore, { messageId: keptId });
    await pass(w, RESTORE_WINDOW_MS / 2);
    expect((await stored(w)).sort()).toEqual([gone, kept].sort());
    await w.t.finishAllScheduledFunctions(vi.runAllTimers);
    expect(await stored(w)).toEqual([kept]);
    const list = await w.bo.as.query(api.messages.list, { spaceId: w.spaceId });
    expect(list.find((m) => m._id === keptId)?.file?.url).toEqual(expect.any(String));
    expect(list.find((m) => m._id === goneId)).toMatchObject({ deletedAt: expect.any(Number) });
    await expect(w.ada.as.mutation(api.messages.restore, { messageId: goneId })).rejects.toThrow("Too late");
  });

  test("deleted twice, the bytes go after the later deletion's window", async () => {
    const w = await conversationWorld();
    const file = await upload(w);
    const messageId = await attach(w, file);
    await w.ada.as.mutation(api.messages.remove, { messageId });
    await w.ada.as.mutation(api.messages.restore, { messageId });
    await pass(w, RESTORE_WINDOW_MS / 2);
    await w.ada.as.mutation(api.messages.remove, { messageId });
    await pass(w, RESTORE_WINDOW_MS / 2 + GRACE_MS + 1000);
    // The first deletion's end came and went without touching the restored file.
    expect(await stored(w)).toEqual([file]);
    await pass(w, RESTORE_WINDOW_MS / 2);
    expect(await stored(w)).toEqual([]);
  });
});
