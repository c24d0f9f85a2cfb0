import { linksIn } from "@/frame/links";
import type { ReadableNote } from "./readableNote";

// What the notes page lists: notes without a reminder, by filter and search.

export type NotesFilter = "all" | "links";

export function notesShown(readable: readonly ReadableNote[]) {
  const shown = readable.filter((n) => n.remindAt === null);
  const links = shown.filter((n) => n.text !== null && linksIn(n.text).length > 0);
  return { shown, links };
}

/** The notes of the filter where text, remark, author, space or file name holds the search. */
export function matching(notes: readonly ReadableNote[], search: string): ReadableNote[] {
  const q = search.trim().toLowerCase();
  if (q === "") return [...notes];
  return notes.filter((n) =>
    [n.text, n.remark, n.author?.name, n.space.name, n.file?.name].some((s) => s?.toLowerCase().includes(q)),
  );
}
