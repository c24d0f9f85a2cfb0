"use client";

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { playFlight } from "./flight";
import { recentLaunch, takeLaunchPoint } from "./launch";
import { playTextChange, reducedMotion, textChange, type BubbleMeasure } from "./motion";
import { measureNow, watchSize } from "./bubbleSizes";

// The motion of one message row: the flight of a send, the cross-fade source of
// an edited text, and the size tween of a bubble whose text changed.

/** The text the row last showed and the one before it, so that an edit cross-fades. */
export function useMorphSource(body: string | undefined, editing: boolean) {
  const [kept, setKept] = useState<{ body: string | undefined; from: string | undefined }>({ body, from: undefined });
  if (!editing && body !== kept.body) setKept({ body, from: kept.body });
  return kept.from;
}

/** On the first paint of my fresh send: the flight from the send button into the bubble. */
export function useSendFlight(fresh: boolean, mine: boolean, pending: boolean) {
  const row = useRef<HTMLDivElement>(null);
  const [launched] = useState(() => fresh && mine && pending && recentLaunch());
  useLayoutEffect(() => {
    const el = row.current;
    if (!launched || !el) return;
    const from = takeLaunchPoint();
    const target = el.querySelector(".bubble") ?? el.querySelector(".msg-col");
    if (from && target) playFlight(from, target);
  }, [launched]);
  return { row, launched };
}

/**
 * A text bubble whose text changed tweens from its old size to its new one and
 * flashes. The old size is kept current by an observer, so a row reads layout
 * only when its text changed, not on every render; it outlives the bubble
 * element, so a text saved from the editor tweens from the bubble it replaced.
 */
export function useTextChange(body: string | undefined) {
  const bubble = useRef<HTMLDivElement>(null);
  const last = useRef<BubbleMeasure | null>(null);
  const shown = useRef(body);
  const watched = useRef<{ el: HTMLElement; stop(): void } | null>(null);

  useLayoutEffect(() => {
    const el = bubble.current;
    if (watched.current && watched.current.el !== el) {
      watched.current.stop();
      watched.current = null;
    }
    if (!el || body === undefined) return;
    shown.current = body;
    if (!watched.current) watched.current = { el, stop: watchSize(el, (size) => (last.current = { ...size, body: shown.current ?? "" })) };
    const before = last.current;
    if (before === null || before.body === body) return;
    const now = { ...measureNow(el), body };
    last.current = now;
    const change = reducedMotion() ? null : textChange(before, now);
    if (change) playTextChange(el, before, now, change.resize);
  });
  useEffect(() => {
    const current = watched;
    return () => current.current?.stop();
  }, []);
  return bubble;
}
