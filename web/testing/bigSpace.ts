import { vi } from "vitest";
import type { Id } from "../convex/_generated/dataModel";
import { addMember } from "../convex/lib/members";
import { MARKS_COPIED_EVERY_MS, MARKS_SHOWN_AT_ONCE_UP_TO } from "../convex/lib/spaceRules";
import type { Backend } from "./backendFixture";

/** Fills a company past the size whose spaces show read marks at once; the fillers' ids. */
export async function fillCompany(t: Backend, companyId: Id<"companies">): Promise<Id<"users">[]> {
  return await t.run(async (ctx) => {
    const ids = [];
    for (let i = 0; i < MARKS_SHOWN_AT_ONCE_UP_TO; i++) {
      const userId = await ctx.db.insert("users", { name: `Filler ${i}` });
      await addMember(ctx, companyId, userId, "member");
      ids.push(userId);
    }
    return ids;
  });
}

/** Lets the copy of a big space's marks run (fake timers). */
export async function copyRuns(t: Backend) {
  // A little past the interval: each call here moves the backend's clock on by a millisecond.
  vi.advanceTimersByTime(MARKS_COPIED_EVERY_MS + 10);
  await t.finishInProgressScheduledFunctions();
}
