import type { MutationCtx, QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { MARKS_COPIED_EVERY_MS, MARKS_COPY_WAITS_UP_TO_MS, MARKS_QUIET_MS, MARKS_SHOWN_AT_ONCE_UP_TO } from "./spaceRules";
import { rowsOfSpace } from "./spaceAccess";

// Read marks as the other members of a space see them. In a small space they are
// the rows themselves. In a big one every mark would otherwise re-run the page of
// everyone there, so the others see a copy made at most once a second, once the marks
// of an arrival are in; the marker's own mark (their row) moves at once.

export type Marks = Map<Id<"users">, number>;

const COPY_OVERDUE_MS = 30 * MARKS_COPIED_EVERY_MS;

/** Whether others see marks at once in a space of `memberCount`; duets always. */
export function marksShownAtOnce(kind: Doc<"spaces">["kind"], memberCount: number): boolean {
  return kind === "duet" || memberCount <= MARKS_SHOWN_AT_ONCE_UP_TO;
}

/** The same decision for a mutation, reading no more than the bound: the commons holds the whole company. */
async function marksShownAtOnceIn(ctx: QueryCtx, space: Doc<"spaces">): Promise<boolean> {
  const past = MARKS_SHOWN_AT_ONCE_UP_TO + 1;
  const counted =
    space.kind === "commons"
      ? await ctx.db
          .query("profiles")
          .withIndex("by_company_and_user", (q) => q.eq("companyId", space.companyId))
          .take(past)
      : await ctx.db
          .query("spaceMembers")
          .withIndex("by_space_and_user", (q) => q.eq("spaceId", space._id))
          .take(past);
  return marksShownAtOnce(space.kind, counted.length);
}

function marksOfRows(rows: Doc<"spaceMembers">[]): Marks {
  const marks: Marks = new Map();
  for (const row of rows) if (row.lastReadAt !== undefined) marks.set(row.userId, row.lastReadAt);
  return marks;
}

async function copyOf(ctx: QueryCtx, spaceId: Id<"spaces">) {
  return await ctx.db
    .query("publishedMarks")
    .withIndex("by_space", (q) => q.eq("spaceId", spaceId))
    .unique();
}

/**
 * Everyone's marks as the others in the space see them: the rows in a small space;
 * in a big one the last copy, or the rows themselves until one is made (a space
 * that grew big, or marks from before copies). `rows`: the space's rows where read already.
 */
export async function marksSeenByOthers(
  ctx: QueryCtx,
  space: Doc<"spaces">,
  memberCount: number,
  rows?: Doc<"spaceMembers">[],
): Promise<Marks> {
  const copy = marksShownAtOnce(space.kind, memberCount) ? null : await copyOf(ctx, space._id);
  if (copy === null) return marksOfRows(rows ?? (await rowsOfSpace(ctx, space._id)));
  return new Map(copy.marks.map((m) => [m.userId, m.lastReadAt]));
}

/**
 * Whether a copy needs scheduling after a mark in the space: none in a space that shows
 * marks at once, nor while one is due (unless long overdue: a copy that failed leaves its
 * note behind). Notes the new one as due. A space found small is noted the same way, so
 * that its next marks skip sizing it until the note is overdue. Members joining meanwhile
 * cost only speed: a grown space without a copy shows its rows, so a copy left from an
 * earlier big time is dropped here.
 */
export async function claimCopy(ctx: MutationCtx, space: Doc<"spaces">): Promise<boolean> {
  if (space.kind === "duet") return false;
  const now = Date.now();
  const due = await ctx.db
    .query("markCopies")
    .withIndex("by_space", (q) => q.eq("spaceId", space._id))
    .first();
  if (due !== null && now - due.since < COPY_OVERDUE_MS) return false;
  const small = await marksShownAtOnceIn(ctx, space);
  if (due === null) await ctx.db.insert("markCopies", { spaceId: space._id, since: now });
  else await ctx.db.patch("markCopies", due._id, { since: now });
  if (small) {
    const left = await copyOf(ctx, space._id);
    if (left !== null) await ctx.db.delete("publishedMarks", left._id);
  }
  return !small;
}

/**
 * Copies the space's rows' marks for the others to see, in one write, and answers null;
 * or, while marks still come in and the copy has not waited its longest, writes nothing
 * and answers how long to wait before looking again. Only rows there are now count: a
 * member removed since their mark has none, and no row is made here.
 */
export async function copyMarks(ctx: MutationCtx, spaceId: Id<"spaces">): Promise<number | null> {
  const now = Date.now();
  const due = await ctx.db
    .query("markCopies")
    .withIndex("by_space", (q) => q.eq("spaceId", spaceId))
    .take(8);
  const copy = await copyOf(ctx, spaceId);
  if ((await ctx.db.get("spaces", spaceId)) === null) {
    for (const row of due) await ctx.db.delete("markCopies", row._id);
    if (copy !== null) await ctx.db.delete("publishedMarks", copy._id);
    return null;
  }
  const rows = await rowsOfSpace(ctx, spaceId);
  // Without a copy the others see the rows, so every mark runs their pages again: no waiting then.
  const wait = copy === null ? null : waitForMoreMarks(now, Math.min(now, ...due.map((row) => row.since)), rows);
  if (wait !== null) return wait;
  for (const row of due) await ctx.db.delete("markCopies", row._id);
  const marks = [...marksOfRows(rows)].map(([userId, lastReadAt]) => ({ userId, lastReadAt }));
  if (copy === null) await ctx.db.insert("publishedMarks", { spaceId, marks });
  else if (!sameMarks(copy.marks, marks)) await ctx.db.patch("publishedMarks", copy._id, { marks });
  return null;
}

/** How long a copy claimed at `since` waits for marks still coming in, or null to copy now. */
function waitForMoreMarks(now: number, since: number, rows: Doc<"spaceMembers">[]): number | null {
  const latest = Math.max(0, ...rows.map((row) => row.lastReadAt ?? 0));
  const quietAt = latest + MARKS_QUIET_MS;
  const lastAt = since + MARKS_COPY_WAITS_UP_TO_MS;
  return quietAt <= now || lastAt <= now ? null : Math.min(quietAt, lastAt) - now;
}

function sameMarks(a: Doc<"publishedMarks">["marks"], b: Doc<"publishedMarks">["marks"]): boolean {
  return a.length === b.length && a.every((m, i) => m.userId === b[i].userId && m.lastReadAt === b[i].lastReadAt);
}

/** Takes a member's mark out of the copy as they leave, so that coming back starts without one. */
export async function dropCopiedMark(ctx: MutationCtx, spaceId: Id<"spaces">, userId: Id<"users">): Promise<void> {
  const copy = await copyOf(ctx, spaceId);
  if (copy === null || !copy.marks.some((m) => m.userId === userId)) return;
  await ctx.db.patch("publishedMarks", copy._id, { marks: copy.marks.filter((m) => m.userId !== userId) });
}
