import { v } from "convex/values";
import { internalQuery } from "./_generated/server";
import { companyAccessOf } from "./lib/access";
import { spaceAccessOfToken } from "./lib/spaceAccess";

// Who a caller is and where they may look, as the live queries of the access
// builders ask it: separate queries, so that the runtime can keep each answer per
// caller until something it read changes.

const token = { user: v.string(), session: v.union(v.string(), v.null()) };

export const inCompany = internalQuery({
  args: { ...token, companyId: v.id("companies") },
  handler: async (ctx, { user, session, companyId }) => await companyAccessOf(ctx, { user, session }, companyId),
});

export const inSpace = internalQuery({
  args: { ...token, spaceId: v.id("spaces") },
  handler: async (ctx, { user, session, spaceId }) => await spaceAccessOfToken(ctx, { user, session }, spaceId),
});
