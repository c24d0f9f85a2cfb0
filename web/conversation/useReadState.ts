"use client";

import { useEffect, useRef, useState } from "react";
import { useReadingSpace } from "@/frame/readingSpace";
import { useHeartbeat } from "@/data/presence";
import { useMarkRead } from "@/data/spaces";
import { openWindow, rearmedWindow, shouldMarkRead, type NewSinceWindow } from "./viewLogic";

export const HEARTBEAT_MS = 20_000;

const visible = () => document.visibilityState === "visible";

/**
 * Presence while the page is shown: at once, every 20 s, and once more on coming
 * back; a hidden window says nothing, so its user does not stay "here" for ever.
 */
export function useHeartbeatWhileShown(spaceId: string) {
  const heartbeat = useHeartbeat();
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | undefined;
    const beat = () => void heartbeat({ spaceId }).catch(() => {});
    const sync = () => {
      clearInterval(timer);
      timer = undefined;
      if (!visible()) return;
      beat();
      timer = setInterval(beat, HEARTBEAT_MS);
    };
    sync();
    document.addEventListener("visibilitychange", sync);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", sync);
    };
  }, [heartbeat, spaceId]);
}

export type ReadState = {
  window: NewSinceWindow | null;
  /** Bumped when a long absence opened the window again. */
  rearms: number;
};

/**
 * The new-since window and the read mark. The mark moves only while the page is
 * visible and the end of the list is in view, so "Seen" means someone saw it.
 */
export function useReadState(o: {
  spaceId: string;
  openedAt: number;
  lastReadAt: number | null | undefined;
  answered: boolean;
  /** Creation time of the newest stored message. */
  newestAt: number | undefined;
  atBottom: boolean;
}): ReadState {
  const markRead = useMarkRead();
  const reading = useReadingSpace();
  const [state, setState] = useState<ReadState>({ window: null, rearms: 0 });
  if (o.answered && state.window === null) setState({ window: openWindow(o.lastReadAt, o.openedAt), rearms: 0 });

  const lastRead = useRef(o.lastReadAt);
  const atBottom = useRef(o.atBottom);
  const newest = useRef(o.newestAt);
  useEffect(() => {
    lastRead.current = o.lastReadAt;
    atBottom.current = o.atBottom;
    newest.current = o.newestAt;
  });
  const windowSet = state.window !== null;

  useEffect(() => {
    if (!windowSet) return;
    let hiddenAt: number | null = null;
    const onVisibility = () => {
      if (!visible()) {
        hiddenAt = Date.now();
        reading?.set(null);
        return;
      }
      reading?.set(o.spaceId);
      const now = Date.now();
      const again = hiddenAt === null ? null : rearmedWindow(now - hiddenAt, lastRead.current, now);
      hiddenAt = null;
      if (again) setState((s) => ({ window: again, rearms: s.rearms + 1 }));
      if (shouldMarkRead({ windowSet: true, visible: true, atBottom: atBottom.current, newestAt: newest.current, lastReadAt: lastRead.current })) void markRead({ spaceId: o.spaceId }).catch(() => {});
    };
    if (visible()) reading?.set(o.spaceId);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      reading?.set(null);
    };
  }, [windowSet, markRead, o.spaceId, reading]);

  // The mark shown back moving is no reason to send another: in a big space it comes
  // from a copy of everyone's marks a second behind, still short of the newest message.
  useEffect(() => {
    if (shouldMarkRead({ windowSet, visible: visible(), atBottom: o.atBottom, newestAt: o.newestAt, lastReadAt: lastRead.current })) void markRead({ spaceId: o.spaceId }).catch(() => {});
  }, [windowSet, state.window, o.newestAt, o.atBottom, markRead, o.spaceId]);

  return state;
}
