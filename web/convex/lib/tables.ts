import { defineTable } from "convex/server";
import { v } from "convex/values";

// Accounts and companies. Spread into the schema beside the other modules' tables.

export const role = v.union(v.literal("admin"), v.literal("member"));

/** What people see of a member: stored on the profile and answered by the queries. */
export const faceFields = {
  name: v.string(),
  handle: v.string(),
  dept: v.optional(v.string()),
  avatarColor: v.number(),
};

/** Display preferences kept on the profile; absent ones read as their defaults. */
export const preferenceFields = {
  textSize: v.optional(v.number()),
  shape: v.optional(v.string()),
  reactionFx: v.optional(v.string()),
  notifySound: v.optional(v.string()),
  tapSound: v.optional(v.boolean()),
};

/** The photo as queries answer it: its serving address, or null. */
export const photoField = { photo: v.union(v.string(), v.null()) };

export const accountTables = {
  companies: defineTable({
    name: v.string(),
    // Up to two letters for the company tile, derived from the name.
    mark: v.string(),
    createdBy: v.id("users"),
  }),

  // One row per user and company: the membership (with its role) and the user's
  // face and preferences inside that company.
  profiles: defineTable({
    companyId: v.id("companies"),
    userId: v.id("users"),
    role,
    ...faceFields,
    photoId: v.optional(v.id("_storage")),
    onboardedAt: v.optional(v.number()),
    ...preferenceFields,
  })
    .index("by_user", ["userId"])
    .index("by_company_and_user", ["companyId", "userId"])
    .index("by_company_and_role", ["companyId", "role"])
    .index("by_company_and_handle", ["companyId", "handle"]),

  // The company a user last switched to, kept apart from the profiles so that a
  // switch does not rewrite a row every member list reads.
  activeCompanies: defineTable({
    userId: v.id("users"),
    companyId: v.id("companies"),
  }).index("by_user", ["userId"]),

  invites: defineTable({
    companyId: v.id("companies"),
    code: v.string(),
    role,
    // Bound invitations work for this address only, once.
    email: v.optional(v.string()),
    createdBy: v.id("users"),
    expiresAt: v.optional(v.number()),
    revokedAt: v.optional(v.number()),
    usedAt: v.optional(v.number()),
    usedBy: v.optional(v.id("users")),
  })
    .index("by_code", ["code"])
    .index("by_company", ["companyId"]),
};
