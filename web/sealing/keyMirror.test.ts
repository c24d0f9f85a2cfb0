// @vitest-environment happy-dom
// The desktop web view: the bridge has no native side, so every KivoKeys call is rejected.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { IS_APP } from "../frame/flags";
import { toB64 } from "./bytes";
import {
  KivoKeys,
  type KivoKeysPlugin,
  clearMessageBadge,
  createKeyMirror,
  forgetMirroredKeys,
  mirrorKey,
} from "./keyMirror";

type Call = { method: string; args: unknown[]; result: Promise<unknown> };

/** Forwards to the real bridge plugin and keeps each call and its outcome. */
function recording(target: KivoKeysPlugin) {
  const calls: Call[] = [];
  const plugin = new Proxy(target, {
    get(obj, method: string) {
      return (...args: unknown[]) => {
        const result = (obj[method as keyof KivoKeysPlugin] as (...a: unknown[]) => Promise<unknown>)(...args);
        calls.push({ method, args, result });
        return result;
      };
    },
  });
  return { plugin, calls };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

let unhandled: unknown[];
const onUnhandled = (reason: unknown) => unhandled.push(reason);
beforeEach(() => {
  unhandled = [];
  process.on("unhandledRejection", onUnhandled);
});
afterEach(() => {
  process.off("unhandledRejection", onUnhandled);
});

const secret = Uint8Array.from({ length: 32 }, (_, i) => i * 7);

describe("key mirror on the desktop", () => {
  it.each([
    ["mirrorKey", (m: ReturnType<typeof createKeyMirror>) => m.mirrorKey("space-1", 2, secret), "saveKey", [{ spaceId: "space-1", version: 2, key: toB64(secret) }]],
    ["forgetMirroredKeys", (m: ReturnType<typeof createKeyMirror>) => m.forgetMirroredKeys(), "clearKeys", []],
    ["clearMessageBadge", (m: ReturnType<typeof createKeyMirror>) => m.clearMessageBadge(), "clearBadge", []],
  ])("%s makes the bridge call, which is rejected and caught", async (_name, run, method, args) => {
    const { plugin, calls } = recording(KivoKeys);
    const returned = run(createKeyMirror(plugin, true));
    expect(returned).toBeUndefined(); // nobody waits for the native side
    expect(calls.map((c) => [c.method, c.args])).toEqual([[method, args]]);
    await expect(calls[0].result).rejects.toMatchObject({ code: "UNIMPLEMENTED" });
    await settle();
    expect(unhandled).toEqual([]);
  });

  it("sends the secret as 44 characters of standard base64", () => {
    const { plugin, calls } = recording(KivoKeys);
    createKeyMirror(plugin, true).mirrorKey("space-1", 1, secret);
    const { key } = calls[0].args[0] as { key: string };
    expect(key).toHaveLength(44);
    expect(Buffer.from(key, "base64").equals(Buffer.from(secret))).toBe(true);
    calls[0].result.catch(() => {});
  });

  it("the page's own mirror functions run in this build and leave no rejection behind", async () => {
    expect(IS_APP).toBe(true);
    mirrorKey("space-1", 1, secret);
    forgetMirroredKeys();
    clearMessageBadge();
    await settle();
    expect(unhandled).toEqual([]);
  });

  it("ignores a bridge that throws instead of rejecting", async () => {
    const throwing = {
      saveKey: () => {
        throw new Error("bridge gone");
      },
    } as unknown as KivoKeysPlugin;
    expect(() => createKeyMirror(throwing, true).mirrorKey("space-1", 1, secret)).not.toThrow();
  });

  it("does nothing outside the app build", () => {
    const { plugin, calls } = recording(KivoKeys);
    const mirror = createKeyMirror(plugin, false);
    mirror.mirrorKey("space-1", 1, secret);
    mirror.forgetMirroredKeys();
    mirror.clearMessageBadge();
    expect(calls).toEqual([]);
  });
});
