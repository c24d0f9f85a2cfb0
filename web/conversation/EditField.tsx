import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTouch } from "@/frame/useNow";

export type EditFieldProps = { initial: string; onSave(text: string): void; onCancel(): void };

/** The bubble as a text field: Enter saves on a keyboard, buttons on a touch screen. */
export function EditField({ initial, onSave, onCancel }: EditFieldProps) {
  const touch = useTouch();
  const [text, setText] = useState(initial);
  const field = useRef<HTMLTextAreaElement>(null);
  const blank = text.trim() === "";

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      onCancel();
    } else if (e.key === "Enter" && !e.shiftKey && !touch) {
      e.preventDefault();
      if (!blank) onSave(text);
    }
  };

  return (
    <div className="bubble editing">
      <textarea ref={field} className="edit-field" aria-label="Edit message" value={text} rows={1} onChange={(e) => setText(e.target.value)} onKeyDown={onKeyDown} />
      {touch ? (
        <div className="edit-actions">
          {blank ? <span className="edit-empty">Empty — delete it instead</span> : null}
          <button type="button" className="btn btn-ghost edit-btn" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary edit-btn" disabled={blank} onClick={() => onSave(text)}>
            Save
          </button>
        </div>
      ) : (
        <div className="edit-hint">
          <b>Enter</b> to save · <b>Esc</b> to cancel
          {blank ? <span className="edit-warn"> · empty — delete it instead</span> : null}
        </div>
      )}
    </div>
  );
}
