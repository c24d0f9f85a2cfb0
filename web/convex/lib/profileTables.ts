import { defineTable } from "convex/server";
import { v } from "convex/values";

// Profile photos on their way in, and the devices that receive pushes.

export const profileTables = {
  // One row per upload address handed out for a profile photo. Attaching a photo
  // claims one (records the file); an unclaimed one lapses, a claimed one goes
  // with its file.
  photoUploads: defineTable({
    profileId: v.id("profiles"),
    issuedAt: v.number(),
    storageId: v.optional(v.id("_storage")),
  })
    .index("by_profile_and_issued", ["profileId", "issuedAt"])
    .index("by_storage", ["storageId"]),

  // A device's push token belongs to one user at a time, and to the session that
  // registered it, so that signing out there detaches it.
  pushTokens: defineTable({
    token: v.string(),
    platform: v.union(v.literal("ios"), v.literal("android")),
    userId: v.id("users"),
    sessionId: v.optional(v.id("authSessions")),
    registeredAt: v.number(),
  })
    .index("by_token", ["token"])
    .index("by_user_and_registered", ["userId", "registeredAt"])
    .index("by_session", ["sessionId"]),
};
