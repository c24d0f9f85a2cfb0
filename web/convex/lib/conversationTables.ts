import { defineTable } from "convex/server";
import { v } from "convex/values";

// What is said in a space: messages, reactions, mentions and presence. Spread
// into the schema; the conversation module writes these, the rail reads them.

/** A text sealed under a version of its space's key. */
export const spaceBox = v.object({ v: v.number(), iv: v.string(), ct: v.string() });

export const messageKind = v.union(v.literal("text"), v.literal("image"), v.literal("file"));

export const conversationTables = {
  messages: defineTable({
    spaceId: v.id("spaces"),
    authorId: v.id("users"),
    kind: messageKind,
    // Sealed text; older messages carry a plain `body` instead.
    enc: v.optional(spaceBox),
    body: v.optional(v.string()),
    // Set on thread replies; top-level messages have none.
    parentId: v.optional(v.id("messages")),
    editedAt: v.optional(v.number()),
    deletedAt: v.optional(v.number()),
    file: v.optional(
      v.object({
        storageId: v.id("_storage"),
        meta: v.optional(spaceBox),
        blobIv: v.optional(v.string()),
        name: v.optional(v.string()),
        mime: v.optional(v.string()),
        size: v.optional(v.number()),
      }),
    ),
    // Thread summary, kept on the parent as replies arrive.
    replyCount: v.optional(v.number()),
    lastReplyAt: v.optional(v.number()),
    lastReplyBy: v.optional(v.id("users")),
  })
    // Top-level messages of a space (parentId undefined) or one thread, in time order.
    .index("by_space_and_parent", ["spaceId", "parentId"]),

  // One row per person a message mentions (arrays cannot be indexed), so a
  // mention badge is found without reading every unread message.
  mentions: defineTable({
    messageId: v.id("messages"),
    spaceId: v.id("spaces"),
    userId: v.id("users"),
    // The message's send time.
    at: v.number(),
  })
    .index("by_user_space_and_at", ["userId", "spaceId", "at"])
    .index("by_space_and_at", ["spaceId", "at"])
    .index("by_message", ["messageId"]),

  // One reaction per person per message.
  reactions: defineTable({
    messageId: v.id("messages"),
    spaceId: v.id("spaces"),
    userId: v.id("users"),
    // The reacted message's author, whose screen celebrates it.
    authorId: v.id("users"),
    emoji: v.string(),
    at: v.number(),
  })
    .index("by_message_and_user", ["messageId", "userId"])
    .index("by_space_author_and_at", ["spaceId", "authorId", "at"])
    // Reactions made since a time, for a whole listed page at once.
    .index("by_space_and_at", ["spaceId", "at"]),

  // When a member's read mark first passed someone else's message: one row per
  // reader and message, written once, so the author sees exact read times.
  reads: defineTable({
    messageId: v.id("messages"),
    userId: v.id("users"),
    at: v.number(),
  }).index("by_message_and_user", ["messageId", "userId"]),

  // One row per person and space: when their open page last said it was there,
  // and until when they are typing.
  presence: defineTable({
    spaceId: v.id("spaces"),
    userId: v.id("users"),
    lastSeenAt: v.number(),
    typingUntil: v.optional(v.number()),
    // Stamped when the window ran out with no heartbeat, so that live readers of
    // "here now" are told; a heartbeat clears it.
    goneAt: v.optional(v.number()),
  })
    .index("by_space_and_user", ["spaceId", "userId"])
    .index("by_space_and_seen", ["spaceId", "lastSeenAt"]),

  // One row per upload address handed out. An upload counts as the caller's only
  // if its storage record names them as the uploader (where the backend keeps
  // one) and it arrived after one of their unused tickets; claiming it records
  // the storage id, once. A stored file nobody claimed in time is swept.
  uploads: defineTable({
    userId: v.id("users"),
    spaceId: v.id("spaces"),
    issuedAt: v.number(),
    storageId: v.optional(v.id("_storage")),
  })
    .index("by_user_and_issued", ["userId", "issuedAt"])
    .index("by_storage", ["storageId"]),

  // The sweep of stored files: one row, saying how far it has looked and until
  // when it must keep running (the last ticket's upload may still arrive).
  fileSweeps: defineTable({
    scannedTo: v.number(),
    keepUntil: v.number(),
    nextAt: v.optional(v.number()),
  }),
};
