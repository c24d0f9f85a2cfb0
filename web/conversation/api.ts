"use client";

// One hook per server call of the conversation. Mutations that show at once
// carry their local change here, so every caller gets it.
import { useMutation, useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "@/accounts/CompanyProvider";
import type { OptimisticLocalStore } from "convex/browser";
import type { FunctionReturnType } from "convex/server";
import type { SpaceBox } from "@/sealing/primitives";
import { toggledReactions } from "./reactions";

// The records of one conversation page, as the server answers them.
export type Message = FunctionReturnType<typeof api.messages.list>[number] & { pending?: boolean };
export type SpaceView = NonNullable<FunctionReturnType<typeof api.spaces.get>>;
export type ReactionCount = Message["reactions"][number];
export type Person = FunctionReturnType<typeof api.spaces.people>[number];
export type ReactionForMe = FunctionReturnType<typeof api.reactions.forMe>[number];
export type ReadByReport = NonNullable<FunctionReturnType<typeof api.messages.readBy>>;

type SpaceId = string;
type CompanyId = Id<"companies"> | null;
const inSpace = (spaceId: SpaceId | null) => (spaceId === null ? "skip" : { spaceId });

/** `spaces.get`: the open space's view, or null when it is not the caller's. */
export function useSpace(spaceId: SpaceId | null) {
  return useQuery(api.spaces.get, inSpace(spaceId));
}

/** `messages.list`: the newest top-level messages, oldest first. */
export function useMessages(spaceId: SpaceId | null): Message[] | undefined {
  // Local rows of a send in progress carry `pending`.
  return useQuery(api.messages.list, inSpace(spaceId));
}

/** `messages.thread`: a parent and its replies, oldest first. */
export function useThread(parentId: string) {
  return useQuery(api.messages.thread, { parentId });
}

/** `messages.readBy`: who has read one of the user's messages, and when; null when it is gone. */
export function useReadBy(messageId: string) {
  return useQuery(api.messages.readBy, { messageId });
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

/** `reactions.forMe`: others' reactions to my messages not yet celebrated, oldest first. */
export function useReactionsForMe(spaceId: SpaceId | null): ReactionForMe[] | undefined {
  return useQuery(api.reactions.forMe, inSpace(spaceId));
}

/** `reactions.markCelebrated`: the watermark, which only moves forward. */
export function useMarkCelebrated() {
  return useMutation(api.reactions.markCelebrated);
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

// Local changes that make send, edit, delete, react and the table show at once.
// The client layers each on its cached results until the mutation's own effect
// arrives, and drops it when the mutation fails.

type Store = OptimisticLocalStore;

/** The active company's cached profile (never another company's), or none. */
function cachedProfile(store: Store, companyId: Id<"companies"> | null) {
  if (companyId === null) return null;
  return store.getQuery(api.profiles.me, { companyId }) ?? null;
}

/** Replaces one message in every cached list; threads are left alone. */
function patchListedMessage(store: Store, messageId: string, change: (m: Message) => Message) {
  for (const { args, value } of store.getAllQueries(api.messages.list)) {
    if (value === undefined) continue;
    if (!value.some((m) => m._id === messageId)) continue;
    store.setQuery(api.messages.list, args, value.map((m) => (m._id === messageId ? change(m) : m)));
  }
}

const withoutBody = ({ body: _body, ...rest }: Message): Message => rest;

export type SendArgs = { spaceId: string; enc: SpaceBox; mentionHandles: string[]; parentId?: Id<"messages"> };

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

export function optimisticEdit(store: Store, args: { messageId: Id<"messages">; enc: SpaceBox }) {
  patchListedMessage(store, args.messageId, (m) => ({ ...withoutBody(m), enc: args.enc, editedAt: Date.now() }));
}

export function optimisticRemove(store: Store, args: { messageId: Id<"messages"> }) {
  patchListedMessage(store, args.messageId, (m) => ({ ...withoutBody(m), deletedAt: Date.now(), reactions: [] }));
}

export function optimisticReact(store: Store, args: { messageId: Id<"messages">; emoji: string }) {
  patchListedMessage(store, args.messageId, (m) => ({ ...m, reactions: toggledReactions(m.reactions, args.emoji) }));
}

export function optimisticTable(companyId: Id<"companies"> | null) {
  return (store: Store, args: { spaceId: string; messageId?: Id<"messages"> }) => {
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

export type SpaceNote = FunctionReturnType<typeof api.notes.inSpace>[number];

/** `notes.inSpace`: the caller's notes on this space's messages. */
export function useNotesInSpace(spaceId: SpaceId | null) {
  return useQuery(api.notes.inSpace, spaceId ? { spaceId } : "skip");
}

/** `notes.save`: notes a message (again); without `remarkEnc` the remark stays. */
export function useSaveNote() {
  return useMutation(api.notes.save);
}

/** `notes.setRemark`; without `remarkEnc` the remark is cleared. */
export function useSetNoteRemark() {
  return useMutation(api.notes.setRemark);
}

/** `notes.setReminder`; null removes the reminder. */
export function useSetNoteReminder() {
  return useMutation(api.notes.setReminder);
}

/** `notes.remove`. */
export function useRemoveNote() {
  return useMutation(api.notes.remove);
}
