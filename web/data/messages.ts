"use client";

// The `messages` module's calls. Those that show at once carry their local
// change here, so every caller gets it: the client layers each on its cached
// results until the mutation's own effect arrives, and drops it when it fails.
import { useMutation, useQuery } from "convex/react";
import type { OptimisticLocalStore } from "convex/browser";
import type { FunctionArgs, FunctionReturnType } from "convex/server";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { cachedProfile } from "./cachedProfile";
import { inSpace } from "./skip";
import { useOnArrival } from "./arrivals";
import { useStableItems } from "@/frame/stableItems";

// Local rows of a send in progress carry `pending`.
export type Message = FunctionReturnType<typeof api.messages.list>[number] & { pending?: boolean };
export type ReactionCount = Message["reactions"][number];
export type ReadByReport = NonNullable<FunctionReturnType<typeof api.messages.readBy>>;
export type SendArgs = FunctionArgs<typeof api.messages.send>;

const messageKey = (m: Message) => m._id;

/**
 * `messages.list`: the newest top-level messages, oldest first. Every answer is a
 * fresh copy of the whole page; a message that says what it said before stays the
 * object it was, so what reads it (opening, the readable list, rows) can tell it by
 * reference.
 */
export function useMessages(spaceId: string | null): Message[] | undefined {
  return useStableItems(useQuery(api.messages.list, inSpace(spaceId)), messageKey);
}

/** Each new answer of `messages.list` as it arrives, before the frame that renders it. */
export function useMessageArrivals(spaceId: string | null, arrived: (messages: Message[]) => void) {
  useOnArrival(api.messages.list, inSpace(spaceId), arrived);
}

/** `messages.thread`: a parent and its replies, oldest first. */
export function useThread(parentId: string) {
  return useQuery(api.messages.thread, { parentId });
}

/** `messages.readBy`: who has read one of the user's messages, and when; null when it is gone. */
export function useReadBy(messageId: string) {
  return useQuery(api.messages.readBy, { messageId });
}

/** `messages.send`, with its pending row from the active company's profile. */
export function useSendMessage(companyId: Id<"companies"> | null) {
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

type Store = OptimisticLocalStore;

/** Replaces one message in every cached list; threads are left alone. */
function patchListedMessage(store: Store, messageId: string, change: (m: Message) => Message) {
  for (const { args, value } of store.getAllQueries(api.messages.list)) {
    if (value === undefined) continue;
    if (!value.some((m) => m._id === messageId)) continue;
    store.setQuery(api.messages.list, args, value.map((m) => (m._id === messageId ? change(m) : m)));
  }
}

const withoutBody = ({ body: _body, ...rest }: Message): Message => rest;

/** A pending row at the end of the list; its text shows because sealing cached it. */
export function optimisticSend(companyId: Id<"companies"> | null) {
  return (store: Store, args: SendArgs) => {
    if (args.parentId !== undefined) return;
    const list = store.getQuery(api.messages.list, { spaceId: args.spaceId });
    const profile = cachedProfile(store, companyId);
    if (list === undefined || profile === null) return;
    const row: Message = {
      _id: `optimistic-${crypto.randomUUID()}` as Id<"messages">,
      _creationTime: Date.now(),
      kind: "text",
      enc: args.enc,
      authorId: profile.userId,
      author: {
        name: profile.name,
        handle: profile.handle,
        ...(profile.dept === undefined ? {} : { dept: profile.dept }),
        avatarColor: profile.avatarColor,
        photo: profile.photo,
      },
      mine: true,
      reactions: [],
      replyCount: 0,
      repliers: [],
      mentionsMe: false,
      pending: true,
    };
    store.setQuery(api.messages.list, { spaceId: args.spaceId }, [...list, row]);
  };
}

export function optimisticEdit(store: Store, args: { messageId: Id<"messages">; enc: SendArgs["enc"] }) {
  patchListedMessage(store, args.messageId, (m) => ({ ...withoutBody(m), enc: args.enc, editedAt: Date.now() }));
}

export function optimisticRemove(store: Store, args: { messageId: Id<"messages"> }) {
  patchListedMessage(store, args.messageId, (m) => ({ ...withoutBody(m), deletedAt: Date.now(), reactions: [] }));
}

export function optimisticReact(store: Store, args: { messageId: Id<"messages">; emoji: string }) {
  patchListedMessage(store, args.messageId, (m) => ({ ...m, reactions: toggledReactions(m.reactions, args.emoji) }));
}

/** One reaction per person: the same emoji takes it away, another moves it. */
export function toggledReactions(reactions: ReactionCount[], emoji: string): ReactionCount[] {
  const current = reactions.find((r) => r.mine)?.emoji;
  const next = reactions
    .map((r) => (r.mine ? { ...r, count: r.count - 1, mine: false } : r))
    .filter((r) => r.count > 0);
  if (current === emoji) return next;
  const i = next.findIndex((r) => r.emoji === emoji);
  if (i === -1) return [...next, { emoji, count: 1, mine: true }];
  return next.map((r, j) => (j === i ? { ...r, count: r.count + 1, mine: true } : r));
}
