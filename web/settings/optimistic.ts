// The local copy of `profiles.me` while a settings change is on its way: the
// choice shows at once, and the live answer replaces it when the call ends.
import type { OptimisticLocalStore } from "convex/browser";
import { api } from "@/convex/_generated/api";
import type { FunctionArgs } from "convex/server";

export type SettingsPatch = FunctionArgs<typeof api.profiles.updateSettings>;

export function applySettingsPatch(store: OptimisticLocalStore, args: SettingsPatch): void {
  const { companyId, shape, reactionFx, notifySound, textSize, tapSound, name, dept } = args;
  const current = store.getQuery(api.profiles.me, { companyId });
  if (!current) return;
  const next = { ...current };
  if (shape) next.shape = shape;
  if (reactionFx) next.reactionFx = reactionFx;
  if (notifySound) next.notifySound = notifySound;
  if (textSize !== undefined) next.textSize = textSize;
  if (tapSound !== undefined) next.tapSound = tapSound;
  if (name !== undefined && name.trim() !== "") next.name = name.trim();
  if (dept !== undefined) {
    if (dept.trim() === "") delete next.dept;
    else next.dept = dept.trim();
  }
  store.setQuery(api.profiles.me, { companyId }, next);
}
