import { describe, expect, test, vi } from "vitest";
import { createDecryptionCache, FAILED, LOCKED, PERSONAL, type Decrypt } from "./decryptionCache";
import { CannotDecrypt, NoKey } from "./errors";

const box = (iv: string) => ({ v: 1, iv, ct: "x" });
const flush = () => new Promise((r) => setTimeout(r, 0));

/** A decrypt whose outcome per IV the test decides, counting calls. */
function scripted(outcomes: Record<string, string | Error>) {
  const calls: string[] = [];
  const decrypt: Decrypt = async ({ box }) => {
    calls.push(box.iv);
    const outcome = outcomes[box.iv];
    if (outcome instanceof Error) throw outcome;
    return outcome;
  };
  return { decrypt, calls };
}

describe("decryption cache", () => {
  test("outcomes: text, NoKey as LOCKED, anything else as FAILED; one counter advance each", async () => {
    const cache = createDecryptionCache();
    const { decrypt } = scripted({ a: "hello", b: new NoKey(), c: new CannotDecrypt(), d: new Error("Missing key version.") });
    const items = ["a", "b", "c", "d"].map((iv) => ({ scope: "S", box: box(iv) }));
    cache.openMissing(items, decrypt);
    expect(cache.read("S", box("a"), 0)).toBeUndefined();
    await flush();
    expect(items.map((i) => cache.read("S", i.box, 0))).toEqual(["hello", LOCKED, FAILED, FAILED]);
    expect(cache.counter()).toBe(4);
  });

  test("a box shown twice is opened once, and both readers see it after one advance", async () => {
    const cache = createDecryptionCache();
    const { decrypt, calls } = scripted({ a: "hi" });
    const listener = vi.fn();
    cache.subscribe(listener);
    cache.openMissing([{ scope: "S", box: box("a") }], decrypt);
    cache.openMissing([{ scope: "S", box: box("a") }], decrypt);
    await flush();
    cache.openMissing([{ scope: "S", box: box("a") }], decrypt);
    expect(calls).toEqual(["a"]);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  test("the key is scope and IV: the same IV in another scope is its own entry", async () => {
    const cache = createDecryptionCache();
    const { decrypt, calls } = scripted({ a: "space text" });
    cache.openMissing([{ scope: "S", box: box("a") }], decrypt);
    await flush();
    expect(cache.read(PERSONAL, box("a"), 1)).toBeUndefined();
    cache.openMissing([{ scope: PERSONAL, box: box("a") }], decrypt);
    expect(calls).toEqual(["a", "a"]);
  });

  test("retrying: LOCKED entries go when grants change, FAILED ones stay until emptied", async () => {
    const cache = createDecryptionCache();
    const outcomes: Record<string, string | Error> = { locked: new NoKey(), failed: new CannotDecrypt() };
    const { decrypt, calls } = scripted(outcomes);
    const items = [{ scope: "S", box: box("locked") }, { scope: "S", box: box("failed") }];
    cache.openMissing(items, decrypt);
    await flush();
    // The grant arrives: the locked box opens without user action; the failed one is not retried.
    outcomes.locked = "now readable";
    outcomes.failed = "would open";
    const before = cache.counter();
    cache.retryLocked();
    expect(cache.counter()).toBe(before + 1);
    cache.openMissing(items, decrypt);
    await flush();
    expect(cache.read("S", items[0].box, 0)).toBe("now readable");
    expect(cache.read("S", items[1].box, 0)).toBe(FAILED);
    expect(calls).toEqual(["locked", "failed", "locked"]);
    // Nothing locked left: no advance.
    const now = cache.counter();
    cache.retryLocked();
    expect(cache.counter()).toBe(now);
    // After lock and unlock (an emptying) the failed box is tried again.
    cache.empty();
    cache.openMissing(items, decrypt);
    await flush();
    expect(cache.read("S", items[1].box, 0)).toBe("would open");
  });

  test("an opening that ends after the cache was emptied stores nothing", async () => {
    const cache = createDecryptionCache();
    let finish: (text: string) => void = () => {};
    cache.openMissing([{ scope: "S", box: box("a") }], () => new Promise((r) => (finish = r)));
    cache.empty();
    finish("from before the lock");
    await flush();
    expect(cache.read("S", box("a"), 0)).toBeUndefined();
  });

  test("knows a box while it opens and once opened, in its own scope; forgets it when emptied", async () => {
    const cache = createDecryptionCache();
    const { decrypt } = scripted({ a: "hi" });
    expect(cache.knows("S", box("a"))).toBe(false);
    cache.openMissing([{ scope: "S", box: box("a") }], decrypt);
    expect(cache.knows("S", box("a"))).toBe(true);
    await flush();
    expect([cache.knows("S", box("a")), cache.knows("T", box("a"))]).toEqual([true, false]);
    cache.empty();
    expect(cache.knows("S", box("a"))).toBe(false);
  });

  test("latestOf moves when one of its boxes is stored (again), not for the boxes of others", async () => {
    const cache = createDecryptionCache();
    const mine = [{ scope: "S", box: box("a") }, { scope: "S", box: box("b") }];
    const { decrypt } = scripted({ a: "one", b: new NoKey(), c: "other" });
    expect(cache.latestOf(mine)).toBe(0);
    cache.openMissing(mine, decrypt);
    await flush();
    const opened = cache.latestOf(mine);
    expect(opened).toBeGreaterThan(0);
    // Another space's box, and the same IV under another scope, leave it where it was.
    cache.openMissing([{ scope: "T", box: box("c") }, { scope: "T", box: box("a") }], decrypt);
    await flush();
    expect(cache.latestOf(mine)).toBe(opened);
    // A key that came late: the locked box opens again and moves it.
    cache.retryLocked();
    cache.openMissing(mine, scripted({ b: "two" }).decrypt);
    await flush();
    expect(cache.read("S", box("b"), 0)).toBe("two");
    expect(cache.latestOf(mine)).toBeGreaterThan(opened);
    cache.empty();
    expect(cache.latestOf(mine)).toBe(0);
  });

  test("the same item objects handed again see a box stored over, emptied, or opened again", async () => {
    const cache = createDecryptionCache();
    const items = [{ scope: "S", box: box("a") }];
    const { decrypt, calls } = scripted({ a: "one" });
    cache.openMissing(items, decrypt);
    await flush();
    const opened = cache.latestOf(items);
    cache.openMissing(items, decrypt);
    expect([calls.length, cache.latestOf(items)]).toEqual([1, opened]);
    // Stored over (the user's own sealing under that box): it moves.
    const epoch = cache.epoch();
    cache.remember("S", box("a"), "mine");
    expect(cache.latestOf(items)).toBeGreaterThan(opened);
    expect(cache.epoch()).toBeGreaterThan(epoch);
    // Emptied: nothing, and the same objects are opened again.
    cache.empty();
    expect(cache.latestOf(items)).toBe(0);
    cache.openMissing(items, decrypt);
    await flush();
    expect(calls).toEqual(["a", "a"]);
    expect(cache.latestOf(items)).toBeGreaterThan(0);
  });

  test("a decrypt that throws at once is stored as its outcome", async () => {
    const cache = createDecryptionCache();
    cache.openMissing([{ scope: "S", box: box("a") }], () => {
      throw new NoKey();
    });
    await flush();
    expect(cache.read("S", box("a"), 0)).toBe(LOCKED);
  });

  test("reading: a remembered text at once; nothing for a null box or a negative version", () => {
    const cache = createDecryptionCache();
    cache.remember("S", box("a"), "mine");
    expect(cache.read("S", box("a"), 1)).toBe("mine");
    expect(cache.read("S", box("a"), -1)).toBeUndefined();
    expect(cache.read("S", null, 1)).toBeUndefined();
    expect(cache.counter()).toBe(1);
  });

  test("emptying revokes every file URL once it is made, and skips failed downloads", async () => {
    const revoked: string[] = [];
    const cache = createDecryptionCache((url) => revoked.push(url));
    let finish: (url: string) => void = () => {};
    cache.fileUrls.set("S:1", Promise.resolve("blob:one"));
    cache.fileUrls.set("S:2", new Promise((r) => (finish = r)));
    const failed = Promise.reject(new Error("Download failed (404)"));
    cache.fileUrls.set("S:3", failed);
    cache.empty();
    expect(cache.fileUrls.size).toBe(0);
    await flush();
    expect(revoked).toEqual(["blob:one"]);
    finish("blob:two");
    await flush();
    expect(revoked).toEqual(["blob:one", "blob:two"]);
  });
});
