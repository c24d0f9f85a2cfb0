"use client";

// One hook per server call of the conversation. Mutations that show at once
// carry their local change here, so every caller gets it.
import { useMutation, useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "@/accounts/CompanyProvider";
import { optimisticEdit, optimisticReact, optimisticRemove, optimisticSend, optimisticTable } from "./optimistic";

type SpaceId = string;
type CompanyId = Id<"companies"> | null;
const inSpace = (spaceId: SpaceId | null) => (spaceId === null ? "skip" : { spaceId });

/** `spaces.get`: the open space's view, or null when it is not the caller's. */
export function useSpace(spaceId: SpaceId | null) {
  return useQuery(api.spaces.get, inSpace(spaceId));
}

/** `messages.list`: the newest top-level messages, oldest first. */
export function useMessages(spaceId: SpaceId | null) {
  return useQuery(api.messages.list, inSpace(spaceId));
}

/** `spaces.people`: everyone in the company, the mention candidates. */
export function usePeople(companyId: CompanyId) {
  return useQuery(api.spaces.people, inCompany(companyId));
}

/** `spaces.markRead`. */
export function useMarkRead() {
  return useMutation(api.spaces.markRead);
}

/** `spaces.setOnTheTable`, shown at once; the pending setter is the active company's profile. */
export function useSetOnTheTable(companyId: CompanyId) {
  return useMutation(api.spaces.setOnTheTable).withOptimisticUpdate(optimisticTable(companyId));
}

/** `messages.send`, with its pending row from the active company's profile. */
export function useSendMessage(companyId: CompanyId) {
  return useMutation(api.messages.send).withOptimisticUpdate(optimisticSend(companyId));
}

/** `messages.edit`, shown at once. */
export function useEditMessage() {
  return useMutation(api.messages.edit).withOptimisticUpdate(optimisticEdit);
}

/** `messages.remove`, shown at once. */
export function useRemoveMessage() {
  return useMutation(api.messages.remove).withOptimisticUpdate(optimisticRemove);
}

/** `messages.restore`: shows when the live list does. */
export function useRestoreMessage() {
  return useMutation(api.messages.restore);
}

/** `messages.react`, shown at once. */
export function useReact() {
  return useMutation(api.messages.react).withOptimisticUpdate(optimisticReact);
}

/** `presence.heartbeat`: here now, or typing. */
export function useHeartbeat() {
  return useMutation(api.presence.heartbeat);
}

/** `files.uploadUrl`: one upload address per shared file. */
export function useUploadUrl() {
  return useMutation(api.files.uploadUrl);
}

/** `files.attach`: an uploaded sealed file becomes a message. */
export function useAttachFile() {
  return useMutation(api.files.attach);
}

/** `spaces.openDuet`: the duet with a colleague, made when there is none. */
export function useOpenDuet() {
  return useMutation(api.spaces.openDuet);
}
