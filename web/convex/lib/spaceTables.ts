import { defineTable } from "convex/server";
import { v } from "convex/values";

// Spaces and who is in them. Spread into the schema; the spaces module grows these
// tables with its own (optional) fields and indexes.

export const spaceKind = v.union(v.literal("duet"), v.literal("loop"), v.literal("commons"));
export type SpaceKind = "duet" | "loop" | "commons";

export const spaceRole = v.union(v.literal("owner"), v.literal("member"));

export const spaceTables = {
  spaces: defineTable({
    companyId: v.id("companies"),
    kind: spaceKind,
    // Duets have no name of their own: they show the other person.
    name: v.optional(v.string()),
    purpose: v.optional(v.string()),
    createdBy: v.optional(v.id("users")),
    // Duets only: both user ids, sorted and joined, so one pair has one duet per company.
    pair: v.optional(v.string()),
    // The one message put on the table (loops and the commons).
    onTheTable: v.optional(
      v.object({ messageId: v.id("messages"), setAt: v.number(), setBy: v.id("users") }),
    ),
  })
    .index("by_company_and_kind", ["companyId", "kind"])
    .index("by_company_and_pair", ["companyId", "pair"]),

  // One row per person in a duet or loop. The commons holds every member of its
  // company without rows; a row there only carries that person's own marks.
  spaceMembers: defineTable({
    spaceId: v.id("spaces"),
    companyId: v.id("companies"),
    userId: v.id("users"),
    role: v.optional(spaceRole),
    lastReadAt: v.optional(v.number()),
    // Reactions to the person's messages up to this time have been celebrated.
    celebratedUpTo: v.optional(v.number()),
  })
    .index("by_space_and_user", ["spaceId", "userId"])
    .index("by_user_and_company", ["userId", "companyId"]),

  // Everyone's read marks as the others in a big space see them: copied from the rows
  // above at most once a second, so that a mark rewrites one document a second rather
  // than a row every member's page reads. Members' own marks stay in their rows.
  publishedMarks: defineTable({
    spaceId: v.id("spaces"),
    marks: v.array(v.object({ userId: v.id("users"), lastReadAt: v.number() })),
  }).index("by_space", ["spaceId"]),

  // A copy of the marks due for the space, or a space found small lately; nobody's page reads these.
  markCopies: defineTable({ spaceId: v.id("spaces"), since: v.number() }).index("by_space", ["spaceId"]),
};
