import { v } from "convex/values";
import type { QueryCtx } from "../_generated/server";
import type { Doc } from "../_generated/dataModel";
import { photoUrl } from "./photos";
import { FORMER_MEMBER } from "./spaceRules";

// How a company member is shown to others: the face every avatar draws, and the
// person entry the pickers and mention lists read.

export const personFace = { name: v.string(), avatarColor: v.number(), photo: v.union(v.string(), v.null()) };

export const person = v.object({
  userId: v.id("users"),
  ...personFace,
  handle: v.string(),
  dept: v.optional(v.string()),
});

export type Face = { name: string; avatarColor: number; photo: string | null };

/** The face of someone who has left the company. */
export const FORMER_FACE: Face = { name: FORMER_MEMBER, avatarColor: 0, photo: null };

export async function faceOf(ctx: QueryCtx, p: Doc<"profiles">): Promise<Face> {
  return { name: p.name, avatarColor: p.avatarColor, photo: await photoUrl(ctx, p.photoId) };
}

export async function personOf(ctx: QueryCtx, p: Doc<"profiles">) {
  return {
    userId: p.userId,
    ...(await faceOf(ctx, p)),
    handle: p.handle,
    ...(p.dept === undefined ? {} : { dept: p.dept }),
  };
}

// One collator for every comparison: `localeCompare` with options builds one per call.
const names = new Intl.Collator("en", { sensitivity: "base" });

/** Sorts people by name the way every list of them reads. */
export function byName<T extends { name: string }>(a: T, b: T): number {
  return names.compare(a.name, b.name);
}
