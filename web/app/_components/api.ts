"use client";

// The calls the page-wide pieces composed here read.
import { useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";

/** `spaces.mine`: the caller's spaces in the company with their unread counts. */
export function useMySpaceRows(companyId: Id<"companies"> | null) {
  return useQuery(api.spaces.mine, companyId === null ? "skip" : { companyId });
}
