"use client";

import { useCallback, useEffect, useRef } from "react";

// Every dialog, menu and sheet closes on an Escape keydown reaching the window;
// the app's back button relies on this to close overlays.
export function useCloseOnEscape(open: boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, close]);
}

/**
 * For a dialog on top of other overlays: Escape closes only the dialog (the event
 * stops here), always through the newest `onClose` the dialog was given.
 */
export function useDialogEscape(onClose: () => void): () => void {
  const latest = useRef(onClose);
  useEffect(() => {
    latest.current = onClose;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return useCallback(() => latest.current(), []);
}
