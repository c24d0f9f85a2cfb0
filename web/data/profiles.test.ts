import { describe, expect, test } from "vitest";
import type { OptimisticLocalStore } from "convex/browser";
import { getFunctionName } from "convex/server";
import { applySettingsPatch, type SettingsPatch } from "./profiles";

// A local store holding one cached `profiles.me`, recording what is written back.
function storeWith(profile: Record<string, unknown> | undefined) {
  const written: unknown[] = [];
  const store = {
    getQuery: (ref: unknown, args: { companyId: string }) => (getFunctionName(ref as never) === "profiles:me" && args.companyId === "k1" ? profile : undefined),
    setQuery: (_ref: unknown, _args: unknown, value: unknown) => written.push(value),
  } as unknown as OptimisticLocalStore;
  return { store, written };
}

const base = { name: "Ada", handle: "ada", dept: "Ops", avatarColor: 3, photo: null, role: "member", shape: "kivo", textSize: 100 };
const patch = (p: Partial<SettingsPatch>) => ({ companyId: "k1", ...p }) as SettingsPatch;

describe("applySettingsPatch", () => {
  test.each([
    [{ shape: "leaf" }, { shape: "leaf" }],
    [{ textSize: 85 }, { textSize: 85 }],
    [{ tapSound: false }, { tapSound: false }],
    [{ reactionFx: "off", notifySound: "off" }, { reactionFx: "off", notifySound: "off" }],
    [{ name: "  Ada Lind ", dept: " Design " }, { name: "Ada Lind", dept: "Design" }],
    [{ name: "   ", dept: "Ops" }, { name: "Ada" }],
  ])("%j shows as %j at once", (args, expected) => {
    const { store, written } = storeWith(base);
    applySettingsPatch(store, patch(args));
    expect(written).toEqual([{ ...base, ...expected }]);
  });

  test("a blank department removes it", () => {
    const { store, written } = storeWith(base);
    applySettingsPatch(store, patch({ name: "Ada", dept: "  " }));
    expect(written[0]).not.toHaveProperty("dept");
  });

  test("without a cached profile nothing changes", () => {
    const { store, written } = storeWith(undefined);
    applySettingsPatch(store, patch({ shape: "leaf" }));
    expect(written).toEqual([]);
  });
});
