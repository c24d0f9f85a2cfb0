import type { OptimisticLocalStore } from "convex/browser";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";

/** The active company's cached profile (never another company's), or none: who a local change shows as. */
export function cachedProfile(store: OptimisticLocalStore, companyId: Id<"companies"> | null) {
  if (companyId === null) return null;
  return store.getQuery(api.profiles.me, { companyId }) ?? null;
}
