"use client";

import { useState, type KeyboardEvent } from "react";
import type { Id } from "@/convex/_generated/dataModel";
import { MAX_REMARK } from "@/convex/shared/reminders";
import { LinkCards } from "@/frame/LinkCards";
import { linksIn } from "@/frame/links";
import { usePieces } from "@/frame/pieces";
import { useE2EE } from "@/sealing/E2EEProvider";
import { PERSONAL, useReadableText } from "@/sealing/useDecryption";
import { useRemoveNote, useSaveNote, useSetReminder, useSetRemark, type SpaceNote } from "@/data/notes";
import { saveNote } from "./noteSaving";
import { SheetFrame } from "./SheetFrame";

export type NoteSheetProps = {
  messageId: string;
  /** The message's opened text, or "". */
  excerpt: string;
  note: SpaceNote | null;
  onClose: () => void;
  onDone: (text: string) => void;
};

/** Saves a message to the user's notes, with a sealed remark and a reminder. */
export function NoteSheet({ messageId, excerpt, note, onClose, onDone }: NoteSheetProps) {
  const { sealPersonal } = useE2EE();
  const save = useSaveNote();
  const setRemark = useSetRemark();
  const setReminder = useSetReminder();
  const remove = useRemoveNote();
  const { ReminderPicker } = usePieces();
  const opened = useReadableText(PERSONAL, note?.remarkEnc, note?.remark ?? null);
  const [typed, setTyped] = useState<string | null>(null);
  const [picked, setPicked] = useState<number | null | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const remark = typed ?? opened ?? "";
  const reminder = picked !== undefined ? picked : (note?.remindAt ?? null);
  const existed = note !== null;
  // A sealed remark that has not opened shows empty; typing replaces it, leaving it keeps it.
  const unopened = note?.remarkEnc !== undefined && opened === null;

  const onSave = async () => {
    setBusy(true);
    setError(null);
    const outcome = await saveNote(
      { typed, picked },
      {
        existed,
        seal: sealPersonal,
        save: (remarkEnc) => save({ messageId: messageId as Id<"messages">, ...(remarkEnc ? { remarkEnc } : {}) }),
        clearRemark: (noteId) => setRemark({ noteId }),
        setReminder: (noteId, remindAt) => setReminder({ noteId, remindAt }),
      },
    );
    if (!outcome.ok) {
      setError(outcome.error);
      setBusy(false);
      return;
    }
    onDone(outcome.toast);
    onClose();
  };
  const onRemove = async () => {
    if (!note) return;
    setBusy(true);
    try {
      await remove({ noteId: note._id });
      onDone("Removed from Notes");
      onClose();
    } catch {
      setError("Couldn't remove that note.");
      setBusy(false);
    }
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      if (!busy) void onSave();
    }
  };

  const primary = reminder !== null ? (note?.remindAt != null ? "Save reminder" : "Set reminder") : existed ? "Save" : "Save to Notes";
  return (
    <SheetFrame titleId="note-title" title={existed ? "Edit note" : "Note this message"} className="note-sheet" onClose={onClose}>
      {excerpt ? <p className="modal-quote">“{excerpt}”</p> : null}
      {excerpt ? (
        <div className="note-sheet-links">
          <LinkCards links={linksIn(excerpt)} max={3} />
        </div>
      ) : null}
      <div className="note-sheet-body">
        <label className="field-label" htmlFor="note-remark">
          Remark <span className="faint">optional</span>
        </label>
        <textarea
          id="note-remark"
          className="field note-field"
          placeholder={unopened ? "🔒 Your remark is still locked here — what you type replaces it" : "Why it matters, what to do with it…"}
          maxLength={MAX_REMARK}
          autoFocus
          value={remark}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <span className="field-label">
          Remind me <span className="faint">optional</span>
        </span>
        <ReminderPicker value={reminder} onChange={setPicked} />
        {error ? (
          <p role="alert" className="note-sheet-error">
            {error}
          </p>
        ) : null}
        <div className="note-sheet-actions">
          {existed ? (
            <button type="button" className="btn btn-ghost" disabled={busy} onClick={() => void onRemove()}>
              Remove note
            </button>
          ) : null}
          <span className="flex-1" />
          <button type="button" className="btn btn-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void onSave()}>
            {primary}
          </button>
        </div>
        <p className="note-sheet-foot">Only you can see your notes · ⌘/Ctrl + Enter to save</p>
      </div>
    </SheetFrame>
  );
}
