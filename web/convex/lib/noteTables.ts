import { defineTable } from "convex/server";
import { v } from "convex/values";

// Notes: messages a user saved for themselves, with a remark sealed under their
// own vault key and an optional reminder. Spread into the schema.

/** A text sealed under the user's vault key. */
export const personalBox = v.object({ iv: v.string(), ct: v.string() });

export const reminderState = v.union(v.literal("scheduled"), v.literal("due"));

export const noteTables = {
  notes: defineTable({
    userId: v.id("users"),
    companyId: v.id("companies"),
    spaceId: v.id("spaces"),
    messageId: v.id("messages"),
    remarkEnc: v.optional(personalBox),
    // Older notes carry a plain remark instead.
    remark: v.optional(v.string()),
    notedAt: v.number(),
    remindAt: v.optional(v.number()),
    reminderState: v.optional(reminderState),
  })
    // A company's notes; with `remindAt` undefined, the ones the notes page shows.
    .index("by_user_company_and_remind", ["userId", "companyId", "remindAt"])
    .index("by_user_and_message", ["userId", "messageId"])
    .index("by_user_and_space", ["userId", "spaceId"])
    .index("by_user_and_state", ["userId", "reminderState"]),
};
