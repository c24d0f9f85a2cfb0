"use client";

// The `spaces` module's calls, with the local change that puts a message on the table at once.
import { useMutation, useQuery } from "convex/react";
import type { OptimisticLocalStore } from "convex/browser";
import type { FunctionReturnType } from "convex/server";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { cachedProfile } from "./cachedProfile";
import type { Message } from "./messages";
import { inCompany, inSpace } from "./skip";
import { useStableItems } from "@/frame/stableItems";

type CompanyId = Id<"companies"> | null;

export type SpaceRow = FunctionReturnType<typeof api.spaces.mine>[number];
export type SpaceKind = SpaceRow["kind"];
export type Person = FunctionReturnType<typeof api.spaces.people>[number];
export type CreatableKinds = FunctionReturnType<typeof api.spaces.creatable>;
export type SpaceInfo = NonNullable<FunctionReturnType<typeof api.spaces.info>>;
export type SpaceMember = SpaceInfo["members"][number];
export type SpaceView = NonNullable<FunctionReturnType<typeof api.spaces.get>>;

const spaceKey = (row: { _id: string }) => row._id;

/**
 * `spaces.mine`: the caller's spaces in the company with their unread counts, in the
 * order the rail shows them. A space's row stays the same object while it is unchanged,
 * so a message in one space renders that space's rail row alone.
 */
export function useMySpaces(companyId: CompanyId) {
  return useStableItems(useQuery(api.spaces.mine, inCompany(companyId)), spaceKey);
}

/** `spaces.creatable`: which kinds the caller may start. */
export function useCreatable(companyId: CompanyId) {
  return useQuery(api.spaces.creatable, inCompany(companyId));
}

/** `spaces.people`: everyone in the company, the caller included (the mention candidates too). */
export function usePeople(companyId: CompanyId) {
  return useQuery(api.spaces.people, inCompany(companyId));
}

/** `spaces.openDuet`: the duet with one colleague, made when there is none yet. */
export function useOpenDuet() {
  return useMutation(api.spaces.openDuet);
}

/** `spaces.create`: a new loop or commons. */
export function useCreateSpace() {
  return useMutation(api.spaces.create);
}

/** `spaces.info`: one space's details; null when the caller is not in it. */
export function useSpaceInfo(spaceId: string) {
  return useQuery(api.spaces.info, { spaceId });
}

/** `spaces.get`: the open space's view, or null when it is not the caller's. */
export function useSpace(spaceId: string | null) {
  return useQuery(api.spaces.get, inSpace(spaceId));
}

/** `spaces.markRead`. */
export function useMarkRead() {
  return useMutation(api.spaces.markRead);
}

/** `spaces.setOnTheTable`, shown at once; the pending setter is the active company's profile. */
export function useSetOnTheTable(companyId: CompanyId) {
  return useMutation(api.spaces.setOnTheTable).withOptimisticUpdate(optimisticTable(companyId));
}

/** The table strip shows the chosen message (or none) until the server's view arrives. */
export function optimisticTable(companyId: CompanyId) {
  return (store: OptimisticLocalStore, args: { spaceId: string; messageId?: Id<"messages"> }) => {
    const view = store.getQuery(api.spaces.get, { spaceId: args.spaceId });
    if (!view) return;
    if (args.messageId === undefined) {
      store.setQuery(api.spaces.get, { spaceId: args.spaceId }, { ...view, onTheTable: null });
      return;
    }
    let found: Message | undefined;
    for (const { value } of store.getAllQueries(api.messages.list)) {
      found = value?.find((m) => m._id === args.messageId);
      if (found) break;
    }
    const profile = cachedProfile(store, companyId);
    const text = found?.body ?? (found?.enc ? "" : "A message");
    store.setQuery(api.spaces.get, { spaceId: args.spaceId }, {
      ...view,
      onTheTable: {
        text,
        enc: found?.enc ?? null,
        messageId: args.messageId,
        setAt: Date.now(),
        setBy: { name: profile?.name ?? "You", avatarColor: profile?.avatarColor ?? 0, photo: profile?.photo ?? null },
        mine: true,
      },
    });
  };
}
