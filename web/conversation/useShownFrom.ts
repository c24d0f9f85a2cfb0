"use client";

import { startTransition, useEffect, useState } from "react";

/** Rows a conversation shows on its first paint: about two screens' worth. */
export const FIRST_ROWS = 40;

/** The first row the first paint shows: the last screens, reaching back to the divider. */
export function firstShown(count: number, dividerIndex: number): number {
  const from = Math.max(0, count - FIRST_ROWS);
  return dividerIndex >= 0 ? Math.min(from, dividerIndex) : from;
}

/**
 * A long list opens with its last rows, where it is placed, and adds the older ones
 * once that first paint is on screen, as work that gives way to input and frames.
 * `complete` tells when every row is in the document (a linked message may be older).
 */
export function useShownFrom(o: { ready: boolean; count: number; dividerIndex: number }) {
  const [from, setFrom] = useState<number | null>(null);
  if (o.ready && from === null) setFrom(firstShown(o.count, o.dividerIndex));
  // A divider that shows up later, further back, is shown at once: the list is placed at it.
  const start = from === null ? 0 : o.dividerIndex >= 0 ? Math.min(from, o.dividerIndex) : from;
  useEffect(() => {
    if (from === null || from === 0) return;
    const frame = requestAnimationFrame(() => setTimeout(() => startTransition(() => setFrom(0)), 0));
    return () => cancelAnimationFrame(frame);
  }, [from]);
  return { from: start, complete: start === 0 };
}
