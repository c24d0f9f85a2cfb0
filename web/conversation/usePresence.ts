"use client";

import { useEffect } from "react";
import { setReadingSpace } from "@/frame/readingSpace";
import { useHeartbeat, useMarkRead } from "./api";

export const HEARTBEAT_MS = 20_000;

/**
 * While a conversation is open: says so at once and every 20 s, and marks it read
 * while the page is visible and a message newer than the read mark is listed.
 * Failures are not reported.
 */
export function usePresence(spaceId: string, newestAt: number | undefined, lastReadAt: number | undefined) {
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
      // A mark that is already past the newest message would only wake every reader of it.
      const behind = newestAt !== undefined && lastReadAt !== undefined && newestAt > lastReadAt;
      if (visible() && behind) void markRead({ spaceId }).catch(() => {});
    };
    mark();
    document.addEventListener("visibilitychange", mark);
    return () => {
      document.removeEventListener("visibilitychange", mark);
      setReadingSpace(null);
    };
  }, [markRead, spaceId, newestAt, lastReadAt]);
}
