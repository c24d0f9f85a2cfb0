"use client";

// The `files` module's calls.
import { useMutation } from "convex/react";
import { api } from "@/convex/_generated/api";

/** `files.uploadUrl`: one upload address per shared file. */
export function useUploadUrl() {
  return useMutation(api.files.uploadUrl);
}

/** `files.attach`: an uploaded sealed file becomes a message. */
export function useAttachFile() {
  return useMutation(api.files.attach);
}
