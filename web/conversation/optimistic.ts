import type { OptimisticLocalStore } from "convex/browser";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import type { SpaceBox } from "@/sealing/primitives";
import type { Message, ReactionCount } from "./types";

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
