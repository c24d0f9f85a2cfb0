"use client";

import { useEffect } from "react";
import { setReadingSpace } from "@/frame/readingSpace";
import { useHeartbeat, useMarkRead } from "./api";

export const HEARTBEAT_MS = 20_000;

/**
 * While a conversation is open: says so at once and every 20 s, and marks it read
 * whenever the page is visible and the list changes. Failures are not reported.
 */
export function usePresence(spaceId: string, listVersion: unknown) {
  const heartbeat = useHeartbeat();
  const markRead = useMarkRead();
  useEffect(() => {
    const beat = () => void heartbeat({ spaceId }).catch(() => {});
    beat();
    const timer = setInterval(beat, HEARTBEAT_MS);
    return () => clearInterval(timer);
  }, [heartbeat, spaceId]);

  useEffect(() => {
    const visible = () => document.visibilityState === "visible";
    const mark = () => {
      setReadingSpace(visible() ? spaceId : null);
      if (visible()) void markRead({ spaceId }).catch(() => {});
    };
    mark();
    document.addEventListener("visibilitychange", mark);
    return () => {
      document.removeEventListener("visibilitychange", mark);
      setReadingSpace(null);
    };
  }, [markRead, spaceId, listVersion]);
}
