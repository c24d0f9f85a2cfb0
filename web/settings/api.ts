"use client";

// One hook per server call of the settings. The profile itself is read with
// accounts' `useMyProfile`; changes to it carry their local copy.
import { useMutation } from "convex/react";
import { api } from "@/convex/_generated/api";
import { applySettingsPatch } from "./optimistic";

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

/** `push.register`: this device's push token, for the signed-in user. */
export function useRegisterPush() {
  return useMutation(api.push.register);
}
