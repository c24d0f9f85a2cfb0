import type { MutationCtx } from "../_generated/server";
import type { Doc, Id, TableNames } from "../_generated/dataModel";
import { dropPhoto } from "./photos";
import { retireCurrentKey } from "./keyRetirement";
import { MAX_COMMONS, MAX_SPACES } from "./spaceRules";
import { dropCopiedMark } from "./publishedMarks";

// Leaving a company, or being removed from it, takes the person out of every
// conversation there: their places, marks, notes and keys go; what they wrote
// stays and shows as a former member's. Coming back starts like a new member.

const BATCH = 100;
// One user's grants across all their spaces and versions; far above real use.
const MAX_GRANTS = 8000;

async function deleteAll<N extends TableNames>(ctx: MutationCtx, table: N, next: () => Promise<{ _id: Id<N> }[]>) {
  for (;;) {
    const batch = await next();
    for (const row of batch) await ctx.db.delete(table, row._id);
    if (batch.length < BATCH) return;
  }
}

/** The spaces of the company the person is in: their rows, and every commons. */
async function spacesOf(ctx: MutationCtx, companyId: Id<"companies">, userId: Id<"users">) {
  const rows = await ctx.db
    .query("spaceMembers")
    .withIndex("by_user_and_company", (q) => q.eq("userId", userId).eq("companyId", companyId))
    .take(MAX_SPACES + MAX_COMMONS);
  const commons = await ctx.db
    .query("spaces")
    .withIndex("by_company_and_kind", (q) => q.eq("companyId", companyId).eq("kind", "commons"))
    .take(MAX_COMMONS);
  const spaces = new Map<Id<"spaces">, Doc<"spaces">>(commons.map((s) => [s._id, s]));
  for (const row of rows) {
    const space = await ctx.db.get("spaces", row.spaceId);
    if (space !== null) spaces.set(space._id, space);
  }
  return { rows, spaces: [...spaces.values()] };
}

async function leaveSpace(ctx: MutationCtx, space: Doc<"spaces">, userId: Id<"users">) {
  await retireCurrentKey(ctx, space._id);
  const presence = await ctx.db
    .query("presence")
    .withIndex("by_space_and_user", (q) => q.eq("spaceId", space._id).eq("userId", userId))
    .unique();
  if (presence !== null) await ctx.db.delete("presence", presence._id);
  await dropCopiedMark(ctx, space._id, userId);
  await deleteAll(ctx, "mentions", () =>
    ctx.db
      .query("mentions")
      .withIndex("by_user_space_and_at", (q) => q.eq("userId", userId).eq("spaceId", space._id))
      .take(BATCH),
  );
  // A duet with someone gone stays with the one who remains; a new duet between
  // the two, should they meet again, is a new conversation.
  if (space.kind === "duet" && space.pair !== undefined) await ctx.db.patch("spaces", space._id, { pair: undefined });
}

/** Their grants of the company's space keys, whichever account key they were sealed to. */
async function dropGrants(ctx: MutationCtx, companyId: Id<"companies">, userId: Id<"users">) {
  const grants = await ctx.db
    .query("spaceGrants")
    .withIndex("by_user_and_key", (q) => q.eq("userId", userId))
    .take(MAX_GRANTS);
  const companyOf = new Map<Id<"spaces">, Id<"companies"> | null>();
  for (const grant of grants) {
    if (!companyOf.has(grant.spaceId)) companyOf.set(grant.spaceId, (await ctx.db.get("spaces", grant.spaceId))?.companyId ?? null);
    if (companyOf.get(grant.spaceId) === companyId) await ctx.db.delete("spaceGrants", grant._id);
  }
}

/** Takes the person with this profile out of its company and every space in it. */
export async function removeFromCompany(ctx: MutationCtx, profile: Doc<"profiles">): Promise<void> {
  const { companyId, userId } = profile;
  const { rows, spaces } = await spacesOf(ctx, companyId, userId);
  for (const space of spaces) await leaveSpace(ctx, space, userId);
  for (const row of rows) await ctx.db.delete("spaceMembers", row._id);
  await dropGrants(ctx, companyId, userId);
  await deleteAll(ctx, "notes", () =>
    ctx.db
      .query("notes")
      .withIndex("by_user_company_and_remind", (q) => q.eq("userId", userId).eq("companyId", companyId))
      .take(BATCH),
  );
  await deleteAll(ctx, "photoUploads", () =>
    ctx.db
      .query("photoUploads")
      .withIndex("by_profile_and_issued", (q) => q.eq("profileId", profile._id))
      .take(BATCH),
  );
  await ctx.db.delete("profiles", profile._id);
  await dropPhoto(ctx, profile.photoId);
}
