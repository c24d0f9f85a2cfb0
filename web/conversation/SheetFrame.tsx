"use client";

import { useEffect, useRef, type ReactNode } from "react";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { CloseIcon } from "./icons";

export type SheetFrameProps = {
  /** The id of the title, which labels the dialog. */
  titleId: string;
  title: string;
  /** Beside "modal": the sheet's own class. */
  className?: string;
  onClose(): void;
  children: ReactNode;
};

/**
 * The conversation's sheets: a scrim that closes them, and a focusable dialog with
 * its title and close button. Escape reaches every open overlay, so one press
 * closes a sheet and the thread panel under it alike.
 */
export function SheetFrame({ titleId, title, className, onClose, children }: SheetFrameProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useCloseOnEscape(true, onClose);
  // The dialog takes the focus unless a field in it already took it.
  useEffect(() => {
    const el = dialog.current;
    if (el && !el.contains(document.activeElement)) el.focus();
  }, []);
  return (
    <>
      <div className="sheet-scrim" onClick={onClose} />
      <div ref={dialog} className={className ? `modal ${className}` : "modal"} role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1}>
        <div className="modal-hd">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="tool" aria-label="Close" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>
        {children}
      </div>
    </>
  );
}
