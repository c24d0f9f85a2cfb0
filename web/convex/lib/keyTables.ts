import { defineTable } from "convex/server";
import { v } from "convex/values";

// Sealed key material. The backend keeps public keys, passphrase-protected backups
// and secrets sealed to account keys: nothing here opens anything without a
// passphrase or a private key that only devices hold.

export const sealedBox = v.object({ epk: v.string(), iv: v.string(), ct: v.string() });
export const keyBackup = v.object({ iv: v.string(), ct: v.string(), salt: v.string(), iterations: v.number() });

export const keyTables = {
  // One per account: its current key. A reset replaces the row, and with it the keyId.
  accountKeys: defineTable({
    userId: v.id("users"),
    keyId: v.string(),
    publicKey: v.string(),
    backup: keyBackup,
    vault: sealedBox,
  }).index("by_user", ["userId"]),

  // The key versions a space has had; the newest is its current key until it is
  // retired (someone left): then the next member who seals makes a new one.
  spaceKeys: defineTable({
    spaceId: v.id("spaces"),
    version: v.number(),
    createdBy: v.id("users"),
    retiredAt: v.optional(v.number()),
  }).index("by_space_and_version", ["spaceId", "version"]),

  // One space key version sealed to one member's account key (keyId names which).
  spaceGrants: defineTable({
    spaceId: v.id("spaces"),
    version: v.number(),
    userId: v.id("users"),
    keyId: v.string(),
    sealed: sealedBox,
    // Set when the version is retired: it still opens what it sealed, and seals nothing new.
    retired: v.optional(v.boolean()),
  })
    .index("by_user_and_key", ["userId", "keyId"])
    .index("by_space_version_user_key", ["spaceId", "version", "userId", "keyId"]),
};
