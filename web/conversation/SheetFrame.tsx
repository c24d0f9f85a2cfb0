"use client";

import { useEffect, useRef, type ReactNode } from "react";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { CloseIcon } from "./icons";

export type SheetFrameProps = {
  /** The id of the title, which labels the dialog. */
  titleId: string;
  title: string;
  onClose(): void;
  children: ReactNode;
};

/**
 * The conversation's sheets: a scrim that closes them, and a focusable dialog with
 * its title and close button. Escape reaches every open overlay, so one press
 * closes a sheet and the thread panel under it alike.
 */
export function SheetFrame({ titleId, title, onClose, children }: SheetFrameProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useCloseOnEscape(true, onClose);
  useEffect(() => dialog.current?.focus(), []);
  return (
    <>
      <div className="sheet-scrim" onClick={onClose} />
      <div ref={dialog} className="modal" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1}>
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
