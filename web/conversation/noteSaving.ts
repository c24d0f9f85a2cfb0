import { errorText } from "@/frame/errorText";

// What saving the note sheet sends. The remark goes out only when the user
// changed it, and is cleared only when the user emptied it: a remark still
// opening or locked shows an empty field, and saving then (say, only to set a
// reminder) must not wipe it.

export type NoteSheetEdits = {
  /** The remark as typed; null while the field is untouched. */
  typed: string | null;
  /** The reminder as picked; undefined while untouched, null for none. */
  picked: number | null | undefined;
};

export type NoteSaving<Box, Id> = {
  existed: boolean;
  seal: (text: string) => Promise<Box>;
  save: (remarkEnc?: Box) => Promise<Id>;
  clearRemark: (noteId: Id) => Promise<unknown>;
  setReminder: (noteId: Id, remindAt: number | null) => Promise<unknown>;
};

export type SaveOutcome = { ok: true; toast: string } | { ok: false; error: string };

export async function saveNote<Box, Id>(edits: NoteSheetEdits, io: NoteSaving<Box, Id>): Promise<SaveOutcome> {
  const r = edits.typed?.trim() ?? null;
  let noteId: Id;
  try {
    noteId = await io.save(r ? await io.seal(r) : undefined);
    if (r === "" && io.existed) await io.clearRemark(noteId);
  } catch (e) {
    return { ok: false, error: errorText(e, "Couldn't save that note.") };
  }
  if (edits.picked !== undefined) {
    try {
      await io.setReminder(noteId, edits.picked);
    } catch (e) {
      return { ok: false, error: `Saved to Notes, but the reminder wasn't set: ${errorText(e, "try again")}` };
    }
  }
  const toast = typeof edits.picked === "number" ? "Saved — we'll nudge you" : io.existed ? "Note updated" : "Saved to Notes";
  return { ok: true, toast };
}
