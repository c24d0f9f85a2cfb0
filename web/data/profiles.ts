"use client";

// The `profiles` module's calls, with the local copy a settings change shows at once.
import { useMutation, useQuery } from "convex/react";
import type { OptimisticLocalStore } from "convex/browser";
import type { FunctionArgs } from "convex/server";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "./skip";

/** `profiles.me`: the caller's profile in a company; undefined while loading or without one. */
export function useMyProfile(companyId: Id<"companies"> | null) {
  return useQuery(api.profiles.me, inCompany(companyId));
}

/** `profiles.completeOnboarding`: name, department and shape, and the profile is onboarded. */
export function useCompleteOnboarding() {
  return useMutation(api.profiles.completeOnboarding);
}

/** `profiles.updateSettings`: one preference, or the name and department; shown at once. */
export function useUpdateSettings() {
  return useMutation(api.profiles.updateSettings).withOptimisticUpdate(applySettingsPatch);
}

/** `profiles.photoUploadUrl`: where to upload one profile photo. */
export function usePhotoUploadUrl() {
  return useMutation(api.profiles.photoUploadUrl);
}

/** `profiles.setPhoto`: attaches an uploaded photo, or removes it with null. */
export function useSetPhoto() {
  return useMutation(api.profiles.setPhoto);
}

export type SettingsPatch = FunctionArgs<typeof api.profiles.updateSettings>;

// The local copy of `profiles.me` while a settings change is on its way: the
// choice shows at once, and the live answer replaces it when the call ends.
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
