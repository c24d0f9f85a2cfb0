"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { useStableHandlers } from "@/frame/useStableHandlers";
import { threadNewSince } from "./threadLogic";
import type { NewSinceWindow } from "./viewLogic";

export type OpenThread = { id: string; newSince: number | null };

type Parent = { _id: string; lastReplyAt?: number; lastReplyByMe?: boolean };

/**
 * The open thread and the threads opened in this view: once opened, a thread's
 * replies are no longer new to the chip or the catch-up bar.
 */
export function useThreads(window: NewSinceWindow | null, rows: readonly Parent[]) {
  const [opened, setOpened] = useState<ReadonlySet<string>>(new Set());
  const [thread, setThread] = useState<OpenThread | null>(null);
  // Stable: every row is handed it.
  const { open } = useStableHandlers({
    open: (id: string) => {
      setThread({ id, newSince: threadNewSince(window, rows.find((m) => m._id === id), opened) });
      setOpened((s) => new Set(s).add(id));
    },
  });
  const close = useCallback(() => setThread(null), []);
  return { opened, current: thread, open, close };
}

/** Runs one callback later; a newer one replaces it, and leaving the view drops it. */
export function useLater(): (ms: number, run: () => void) => void {
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return useCallback((ms: number, run: () => void) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(run, ms);
  }, []);
}
