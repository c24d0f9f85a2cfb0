"use client";

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { afterScroll, glowRows, reducedMotion } from "./motion";
import { addedAtEnd, isAtBottom, mayPlaceAtDivider, placeList, type NewSinceWindow } from "./viewLogic";

const DIVIDER_TOP_PX = 24;
const TARGET_TOP_PX = 90;

const endOf = (el: HTMLElement) => Math.max(0, el.scrollHeight - el.clientHeight);
/**
 * At the end the list holds no scroll anchor: a row leaving the top of a full list
 * then leaves the end where it was, and a row that changes the height is followed
 * by the resize observer. Scrolled up, anchoring keeps what is read in place.
 */
function holdEnd(el: HTMLElement, atEnd: boolean) {
  const anchor = atEnd ? "none" : "";
  if (el.style.overflowAnchor !== anchor) el.style.overflowAnchor = anchor;
}

/** Scrolls to the end; the offset it came to. */
function toEnd(el: HTMLElement): number {
  el.scrollTop = endOf(el);
  return el.scrollTop;
}

const offsetIn = (area: HTMLElement, el: Element) => el.getBoundingClientRect().top - area.getBoundingClientRect().top;

/**
 * Where the list stands: opened at the divider or the end, kept at the end while
 * the user is there, and counting what arrives while they are scrolled up.
 */
export function useListPlacement(o: {
  ready: boolean;
  rows: readonly { _id: string }[];
  window: NewSinceWindow | null;
  rearms: number;
}) {
  const area = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [atBottom, setAtBottom] = useState(true);
  const [unseen, setUnseen] = useState(0);
  const bottom = useRef(true);
  const positioned = useRef(false);
  const programmatic = useRef(false);
  const previous = useRef<{ count: number; lastId: string | null }>({ count: 0, lastId: null });

  const unseenNow = useRef(0);
  const count = useCallback((n: number) => {
    unseenNow.current = n;
    setUnseen(n);
  }, []);
  // Set only on a change: a scroll event or a commit that sets what the state already
  // holds would still render the whole view once more (once per message in a burst).
  const setBottom = useCallback(
    (v: boolean) => {
      if (bottom.current !== v) {
        bottom.current = v;
        if (area.current) holdEnd(area.current, v);
        setAtBottom(v);
      }
      if (v && unseenNow.current !== 0) count(0);
    },
    [count],
  );
  // Held at the end, only a move up leaves it: rows committed between frames may stand
  // below the view for a moment, until the resize observer follows them.
  const lastTop = useRef(0);
  const measure = useCallback(() => {
    const el = area.current;
    if (!el) return;
    const top = el.scrollTop;
    const up = top < lastTop.current;
    lastTop.current = top;
    if (bottom.current && !up) return;
    setBottom(isAtBottom(el.scrollHeight, top, el.clientHeight));
  }, [area, setBottom]);

  useEffect(() => {
    positioned.current = false;
  }, [o.rearms]);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    const added = addedAtEnd(previous.current, o.rows);
    // The same list, grown at its end (not a first answer, nor another space's list in this view).
    const grown = added > 0 && previous.current.lastId !== null && o.rows[o.rows.length - 1 - added]?._id === previous.current.lastId;
    previous.current = { count: o.rows.length, lastId: o.rows.at(-1)?._id ?? null };
    holdEnd(el, bottom.current);
    // Only a list that may still go to its divider looks for it: a list opened at its end
    // is never placed there, and a walk of all its rows on every change grows with the list.
    const at = { windowUntil: o.window?.until ?? null, positioned: positioned.current, now: Date.now() };
    const divider = mayPlaceAtDivider(at) ? el.querySelector(".new-divider") : null;
    const place = placeList({ ...at, added, hasDivider: divider !== null, atBottom: bottom.current });
    if (place.kind === "divider" && divider) {
      positioned.current = true;
      el.scrollTop += offsetIn(el, divider) - DIVIDER_TOP_PX;
      lastTop.current = el.scrollTop;
      setBottom(isAtBottom(el.scrollHeight, el.scrollTop, el.clientHeight));
      if (unseenNow.current !== 0) count(0);
    } else if (place.kind === "end") {
      // Rows added to a list already placed: the resize observer scrolls once the frame is
      // laid out, so a commit does not force a layout of the whole list of its own.
      if (!grown) lastTop.current = toEnd(el);
      if (unseenNow.current !== 0) count(0);
    } else if (place.kind === "count") {
      count(unseenNow.current + place.added);
    }
  }, [o.rows, o.window, area, setBottom, o.ready, count]);

  // Late images and a growing composer must not pull the end out of view.
  useEffect(() => {
    const el = area.current;
    if (!o.ready || !el) return;
    const watch = new ResizeObserver(() => {
      if (bottom.current && !programmatic.current) lastTop.current = toEnd(el);
    });
    watch.observe(el);
    if (content.current) watch.observe(content.current);
    return () => watch.disconnect();
  }, [o.ready, area, content]);

  const smooth = useCallback(
    (top: number, then: () => void) => {
      const el = area.current;
      if (!el) return;
      programmatic.current = true;
      el.scrollTo({ top, behavior: reducedMotion() ? "instant" : "smooth" });
      afterScroll(el, () => {
        programmatic.current = false;
        then();
      });
    },
    [area],
  );

  /** Scrolls an element near the top of the list, then calls back. */
  const scrollToTarget = useCallback(
    (selector: string, then: () => void = () => {}) => {
      const el = area.current;
      const target = el?.querySelector(selector);
      if (!el || !target) return;
      const top = Math.min(Math.max(0, el.scrollTop + offsetIn(el, target) - TARGET_TOP_PX), endOf(el));
      setBottom(el.scrollHeight - top - el.clientHeight < 130);
      if (Math.abs(top - el.scrollTop) <= 4) return then();
      smooth(top, () => {
        if (Math.abs(el.scrollTop - top) > 24) el.scrollTop = top;
        then();
      });
    },
    [area, setBottom, smooth],
  );

  /** Places a linked message near the top, once. */
  const showLinked = useCallback(
    (id: string): boolean => {
      const el = area.current;
      const row = el?.querySelector(`[data-mid="${CSS.escape(id)}"]`);
      if (!el || !row) return false;
      positioned.current = true;
      setBottom(false);
      el.scrollTop += offsetIn(el, row) - 120;
      glowRows([row]);
      return true;
    },
    [area, setBottom],
  );

  /** The jump pill: to the end, glowing what arrived meanwhile. */
  const jump = useCallback(
    (ids: string[]) => {
      const el = area.current;
      if (!el) return;
      smooth(endOf(el), () => {
        el.scrollTop = endOf(el);
        glowRows(ids.map((id) => el.querySelector(`[data-mid="${CSS.escape(id)}"]`)).filter((r): r is Element => r !== null));
      });
      setBottom(true);
    },
    [area, smooth, setBottom],
  );

  /** Stops holding the end in view (the view is about to point somewhere else). */
  const leaveEnd = useCallback(() => setBottom(false), [setBottom]);

  return { area, content, atBottom, unseen, onScroll: measure, scrollToTarget, showLinked, jump, leaveEnd };
}
