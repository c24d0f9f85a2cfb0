"use client";

import { useEffect, useRef } from "react";
import { useStableHandlers } from "@/frame/useStableHandlers";

export const LINKED_DELAY_MS = 150;

/**
 * Brings the address's `m` message into view once, when the list first shows,
 * and takes it out of the address so a reload does not jump again.
 */
export function useLinkedMessage(o: { ready: boolean; show(id: string): boolean; toast(text: string): void }) {
  const done = useRef(false);
  const pending = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The look-up runs once; new handlers or a flicker of `ready` must not cancel it.
  const { show, toast } = useStableHandlers({ show: o.show, toast: o.toast });
  const { ready } = o;
  useEffect(() => () => clearTimeout(pending.current), []);
  useEffect(() => {
    if (!ready || done.current) return;
    done.current = true;
    const url = new URL(window.location.href);
    const id = url.searchParams.get("m");
    if (id === null) return;
    url.searchParams.delete("m");
    window.history.replaceState(window.history.state, "", url.pathname + url.search + url.hash);
    pending.current = setTimeout(() => {
      if (!show(id)) toast("That message is further back than what's loaded here.");
    }, LINKED_DELAY_MS);
  }, [ready, show, toast]);
}
