import type { MutationCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { checkHandles } from "./messageRules";
import { spaceRow } from "./spaceAccess";

// Mention rows of a message: one per person of the space whose handle it names.

/** Handles resolved to people of the space; unknown handles and outsiders are dropped. */
async function mentionedPeople(ctx: MutationCtx, space: Doc<"spaces">, handles: string[]): Promise<Id<"users">[]> {
  const people: Id<"users">[] = [];
  for (const handle of checkHandles(handles)) {
    const profile = await ctx.db
      .query("profiles")
      .withIndex("by_company_and_handle", (q) => q.eq("companyId", space.companyId).eq("handle", handle))
      .first();
    if (profile === null) continue;
    if (space.kind !== "commons" && (await spaceRow(ctx, space._id, profile.userId)) === null) continue;
    people.push(profile.userId);
  }
  return people;
}

/** Replaces the message's mention rows with those of `handles`. */
export async function setMentions(ctx: MutationCtx, space: Doc<"spaces">, message: Doc<"messages">, handles: string[]) {
  const people = await mentionedPeople(ctx, space, handles);
  const old = await ctx.db
    .query("mentions")
    .withIndex("by_message", (q) => q.eq("messageId", message._id))
    .take(100);
  for (const row of old) await ctx.db.delete("mentions", row._id);
  for (const userId of people) {
    await ctx.db.insert("mentions", { messageId: message._id, spaceId: space._id, userId, at: message._creationTime });
  }
}
