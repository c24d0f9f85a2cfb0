"use client";

import { useEffect } from "react";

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
