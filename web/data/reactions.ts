"use client";

// The `reactions` module's calls.
import { useMutation, useQuery } from "convex/react";
import type { FunctionReturnType } from "convex/server";
import { api } from "@/convex/_generated/api";
import { inSpace } from "./skip";

export type ReactionForMe = FunctionReturnType<typeof api.reactions.forMe>[number];

/** `reactions.forMe`: others' reactions to my messages not yet celebrated, oldest first. */
export function useReactionsForMe(spaceId: string | null): ReactionForMe[] | undefined {
  return useQuery(api.reactions.forMe, inSpace(spaceId));
}

/** `reactions.markCelebrated`: the watermark, which only moves forward. */
export function useMarkCelebrated() {
  return useMutation(api.reactions.markCelebrated);
}
