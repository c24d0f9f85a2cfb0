import { FAILED, LOCKED, PERSONAL, readFileMeta, readTextAt, type DecryptItem } from "@/sealing/useDecryption";
import type { SpaceBox } from "@/sealing/primitives";
import type { Note } from "@/data/notes";

// A note as the page shows it: its sealed message text, remark and file name
// opened where they can be.

export type ReadableNote = Omit<Note, "text" | "remark" | "file"> & {
  text: string | null;
  remark: string | null;
  /** Remark sealed but not (yet) open: editing waits until it opens. */
  remarkLocked: boolean;
  file: { name: string; url: string | null; meta?: SpaceBox } | null;
  sealed: "pending" | "locked" | null;
};

/** The boxes a list of notes needs opened, in list order. */
export function itemsOf(notes: readonly Note[]): DecryptItem[] {
  const items: DecryptItem[] = [];
  for (const n of notes) {
    if (n.enc) items.push({ scope: n.spaceId, box: n.enc });
    if (n.remarkEnc) items.push({ scope: PERSONAL, box: n.remarkEnc });
    if (n.file?.meta) items.push({ scope: n.spaceId, box: n.file.meta, kind: "filemeta" });
  }
  return items;
}

const opened = (entry: ReturnType<typeof readTextAt>) => (typeof entry === "string" ? entry : null);

export function readableNote(n: Note, counter: number): ReadableNote {
  const textEntry = n.enc ? readTextAt(n.spaceId, n.enc, counter) : undefined;
  const remarkEntry = n.remarkEnc ? readTextAt(PERSONAL, n.remarkEnc, counter) : undefined;
  const fileName = (f: NonNullable<Note["file"]>) =>
    f.meta ? readFileMeta(readTextAt(n.spaceId, f.meta, counter)).name : (f.name ?? "file");
  return {
    ...n,
    text: n.enc ? opened(textEntry) : (n.text ?? null),
    remark: n.remarkEnc ? opened(remarkEntry) : (n.remark ?? null),
    remarkLocked: n.remarkEnc !== undefined && typeof remarkEntry !== "string",
    file: n.file ? { ...n.file, name: fileName(n.file) } : null,
    sealed:
      !n.enc || typeof textEntry === "string" ? null : textEntry === LOCKED || textEntry === FAILED ? "locked" : "pending",
  };
}
