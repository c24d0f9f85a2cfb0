import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { companyWith, newBackend, person, storedBy, type Backend, type Person } from "../testing/backendFixture";
import { MAX_PHOTO_BYTES } from "./shared/limits";

async function world() {
  const t = newBackend();
  const ada = await person(t, "Ada Lind");
  const bo = await person(t, "Bo Brask");
  const eve = await person(t, "Eve");
  const companyId = await companyWith(t, ada, [bo]);
  const otherId = await companyWith(t, eve, [], "Elsewhere");
  return { t, ada, bo, eve, companyId, otherId };
}

const me = (p: Person, companyId: Id<"companies">) => p.as.query(api.profiles.me, { companyId });

describe("profiles.updateSettings", () => {
  test("saves one preference at a time and leaves the others", async () => {
    const { ada, companyId } = await world();
    await ada.as.mutation(api.profiles.updateSettings, { companyId, textSize: 116 });
    await ada.as.mutation(api.profiles.updateSettings, { companyId, shape: "ticket" });
    await ada.as.mutation(api.profiles.updateSettings, { companyId, reactionFx: "off" });
    await ada.as.mutation(api.profiles.updateSettings, { companyId, notifySound: "kivo3" });
    await ada.as.mutation(api.profiles.updateSettings, { companyId, tapSound: false });
    expect(await me(ada, companyId)).toMatchObject({ textSize: 116, shape: "ticket", reactionFx: "off", notifySound: "kivo3", tapSound: false, name: "Ada Lind" });
  });

  // Each bad value rides with a good one, which must not be saved either.
  test.each([
    [{ textSize: 101, shape: "leaf" }, "Pick one of the text sizes."],
    [{ shape: "blob", textSize: 85 }, "Pick one of the message shapes."],
    [{ reactionFx: "fireworks", textSize: 85 }, "Pick one of the reaction effects."],
    [{ notifySound: "kivo9", textSize: 85 }, "Pick one of the notification sounds."],
    [{ name: "   ", dept: "Ops" }, "Tell people your name."],
    [{ name: "n".repeat(61), dept: "Ops" }, "Keep the name to 60 characters or fewer."],
    [{ dept: "d".repeat(61), name: "Ada" }, "Keep the department to 60 characters or fewer."],
    [{ name: "Ada\u0000", textSize: 85 }, "control characters"],
    [{}, "Nothing to change."],
  ])("refuses %j and changes nothing", async (args, message) => {
    const { ada, companyId } = await world();
    const before = await me(ada, companyId);
    await expect(ada.as.mutation(api.profiles.updateSettings, { companyId, ...args })).rejects.toThrow(message);
    expect(await me(ada, companyId)).toEqual(before);
  });

  test("trims the name and department, clears a blank department and keeps handles unique", async () => {
    const { ada, bo, companyId } = await world();
    await ada.as.mutation(api.profiles.updateSettings, { companyId, name: "  Ada  ", dept: " Ops " });
    expect(await me(ada, companyId)).toMatchObject({ name: "Ada", handle: "ada", dept: "Ops" });
    await bo.as.mutation(api.profiles.updateSettings, { companyId, name: "Ada Other", dept: "" });
    expect(await me(bo, companyId)).toMatchObject({ name: "Ada Other", handle: "ada2" });
    expect((await me(bo, companyId))?.dept).toBeUndefined();
    // Renaming to the same first word keeps one's own handle.
    await ada.as.mutation(api.profiles.updateSettings, { companyId, name: "Ada Lind" });
    expect((await me(ada, companyId))?.handle).toBe("ada");
  });

  test("only one's own profile, in one's own company, signed in", async () => {
    const { t, ada, eve, companyId, otherId } = await world();
    await expect(eve.as.mutation(api.profiles.updateSettings, { companyId, shape: "leaf" })).rejects.toThrow("not a member");
    await expect(ada.as.mutation(api.profiles.updateSettings, { companyId: otherId, shape: "leaf" })).rejects.toThrow("not a member");
    await expect(t.mutation(api.profiles.updateSettings, { companyId, shape: "leaf" })).rejects.toThrow("Sign in first.");
    expect((await me(ada, companyId))?.shape).toBeUndefined();
    expect((await me(eve, otherId))?.shape).toBeUndefined();
  });
});

/** Asks for an address as `who` and stores a file the way a POST to it would. */
async function upload(t: Backend, who: Person, companyId: Id<"companies">, bytes = 64, type = "image/jpeg") {
  await who.as.mutation(api.profiles.photoUploadUrl, { companyId });
  return await storedBy(t, who, new Blob([new Uint8Array(bytes)], { type }));
}

const files = (t: Backend) => t.run((ctx) => ctx.db.system.query("_storage").collect());

describe("profile photos", () => {
  test("attach shows the photo to the company, replacing deletes the old file, removing clears it", async () => {
    const { t, ada, bo, companyId } = await world();
    const first = await upload(t, ada, companyId);
    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: first });
    const photo = (await me(ada, companyId))?.photo;
    expect(photo).toMatch(/^https?:\/\//);
    const seen = (await bo.as.query(api.companies.members, { companyId })).find((m) => m.name === "Ada Lind");
    expect(seen?.photo).toBe(photo);

    const second = await upload(t, ada, companyId, 128, "image/png");
    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: second });
    expect((await files(t)).map((f) => f._id)).toEqual([second]);

    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: null });
    expect((await me(ada, companyId))?.photo).toBeNull();
    expect(await files(t)).toEqual([]);
  });

  test("setting the photo already shown keeps it", async () => {
    const { t, ada, companyId } = await world();
    const id = await upload(t, ada, companyId);
    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: id });
    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: id });
    expect((await me(ada, companyId))?.photo).not.toBeNull();
    expect(await files(t)).toHaveLength(1);
  });

  type World = Awaited<ReturnType<typeof world>>;
  test.each([
    ["someone else's upload", async (w: World) => upload(w.t, w.bo, w.companyId), "isn't yours"],
    ["someone else's upload, though the caller's ticket is older", async (w: World) => {
      await w.ada.as.mutation(api.profiles.photoUploadUrl, { companyId: w.companyId });
      return await upload(w.t, w.bo, w.companyId);
    }, "isn't yours"],
    ["an upload without an address", (w: World) => w.t.run((ctx) => ctx.storage.store(new Blob([new Uint8Array(8)], { type: "image/jpeg" }))), "isn't yours"],
    ["an address asked in another company", async (w: World) => {
      const elsewhere = await companyWith(w.t, w.ada, [], "Second");
      return await upload(w.t, w.ada, elsewhere);
    }, "isn't yours"],
    ["a file over 5 MB", (w: World) => upload(w.t, w.ada, w.companyId, MAX_PHOTO_BYTES + 1), "over 5 MB"],
    ["a file that is not a picture", (w: World) => upload(w.t, w.ada, w.companyId, 64, "text/html"), "JPEG or PNG"],
    ["a deleted upload", async (w: World) => {
      const id = await upload(w.t, w.ada, w.companyId);
      await w.t.run((ctx) => ctx.storage.delete(id));
      return id;
    }, "upload is gone"],
  ])("refuses %s", async (_what, prepare, message) => {
    const w = await world();
    const storageId = await prepare(w);
    await expect(w.ada.as.mutation(api.profiles.setPhoto, { companyId: w.companyId, storageId })).rejects.toThrow(message);
    expect((await me(w.ada, w.companyId))?.photo).toBeNull();
  });

  test("a file at the limit is taken; one upload serves one profile only", async () => {
    const { t, ada, companyId } = await world();
    const id = await upload(t, ada, companyId, MAX_PHOTO_BYTES);
    const second = await companyWith(t, ada, [], "Second");
    await ada.as.mutation(api.profiles.photoUploadUrl, { companyId: second });
    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: id });
    // The same file for the other profile would be deleted under it by the next change here.
    await expect(ada.as.mutation(api.profiles.setPhoto, { companyId: second, storageId: id })).rejects.toThrow("already in use");
  });

  test("upload addresses: members only, a few open at once", async () => {
    const { t, ada, eve, companyId } = await world();
    await expect(eve.as.mutation(api.profiles.photoUploadUrl, { companyId })).rejects.toThrow("not a member");
    await expect(t.mutation(api.profiles.photoUploadUrl, { companyId })).rejects.toThrow("Sign in first.");
    for (let i = 0; i < 5; i++) await ada.as.mutation(api.profiles.photoUploadUrl, { companyId });
    await expect(ada.as.mutation(api.profiles.photoUploadUrl, { companyId })).rejects.toThrow("Too many photo uploads");
  });

  test("another member cannot change or remove someone's photo", async () => {
    const { t, ada, eve, companyId } = await world();
    const id = await upload(t, ada, companyId);
    await ada.as.mutation(api.profiles.setPhoto, { companyId, storageId: id });
    await expect(eve.as.mutation(api.profiles.setPhoto, { companyId, storageId: null })).rejects.toThrow("not a member");
    expect((await me(ada, companyId))?.photo).not.toBeNull();
  });
});
