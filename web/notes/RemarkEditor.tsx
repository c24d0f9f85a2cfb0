"use client";

import { useState, type KeyboardEvent } from "react";
import { errorText } from "@/frame/errorText";
import { useE2EE } from "@/sealing/E2EEProvider";
import { MAX_REMARK } from "@/convex/shared/reminders";
import type { Id } from "@/convex/_generated/dataModel";
import { useSetRemark } from "@/data/notes";
import { ErrorLine } from "./ErrorLine";

export type RemarkEditorProps = { noteId: Id<"notes">; remark: string | null; onClose: () => void };

/** Edits a note's remark; saved sealed under the user's own key, an empty one clears it. */
export function RemarkEditor({ noteId, remark, onClose }: RemarkEditorProps) {
  const [text, setText] = useState(remark ?? "");
  const [error, setError] = useState<string | null>(null);
  const { sealPersonal } = useE2EE();
  const setRemark = useSetRemark();

  const save = async () => {
    setError(null);
    const r = text.trim();
    try {
      if (r === "") await setRemark({ noteId });
      else await setRemark({ noteId, remarkEnc: await sealPersonal(r) });
      onClose();
    } catch (e) {
      setError(errorText(e, "Couldn't save that."));
    }
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void save();
    } else if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <div className="note-remark-edit">
      <textarea
        className="field note-field"
        aria-label="Remark"
        placeholder="Why it matters, what to do with it…"
        maxLength={MAX_REMARK}
        autoFocus
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <ErrorLine error={error} />
      <div className="note-edit-actions">
        <button type="button" className="btn btn-ghost" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" onClick={() => void save()}>
          Save
        </button>
      </div>
    </div>
  );
}
