"use client";

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { useReducedMotion } from "@/frame/useNow";
import { readTextAt, useDecryption } from "@/sealing/useDecryption";
import { useMarkCelebrated, useReactionsForMe, type ReactionForMe } from "@/data/reactions";
import {
  catchUpGroup,
  catchUpReactions,
  celebrationFor,
  celebrationWatermark,
  fxStyle,
  liveGroup,
  messagesWithReactions,
  type Celebration,
} from "./celebration";
import { preloadEmojiAnimation } from "./emojiAnimation";
import { QUICK_REACTIONS } from "./RowActions";
import type { NewSinceWindow } from "./viewLogic";

const NOT_IN_LIST_MS = 400;
const SEEN_RATIO = 0.5;
const SEEN_PX = 90;

const rowSelector = (id: string) => `[data-mid="${CSS.escape(id)}"]`;

/**
 * Celebrates others' reactions to the user's messages, one burst at a time:
 * live ones as they come in view, those from while the user was away through the
 * catch-up bar. Each celebrated reaction moves the watermark, so it comes once.
 */
export function useCelebration(o: {
  spaceId: string;
  reactionFx: string | undefined;
  profileLoaded: boolean;
  ready: boolean;
  window: NewSinceWindow | null;
  area: RefObject<HTMLDivElement | null>;
  scrollToTarget(selector: string, then: () => void): void;
  /** Changes whenever the rendered rows do. */
  rowsKey: unknown;
}) {
  const { spaceId, window: w, area, scrollToTarget } = o;
  const forMe = useReactionsForMe(spaceId);
  const mark = useMarkCelebrated();
  const reduced = useReducedMotion();
  const style = fxStyle(o.reactionFx, reduced);
  const mode = o.reactionFx === "gentle" ? "gentle" : "burst";

  const items = useMemo(() => (forMe ?? []).flatMap((r) => (r.enc ? [{ scope: spaceId, box: r.enc }] : [])), [forMe, spaceId]);
  const counter = useDecryption(items);

  const celebrated = useRef(new Set<string>());
  const pending = useRef<string | null>(null);
  const [shown, setShown] = useState<ReadonlySet<string>>(new Set());
  const [celebration, setCelebration] = useState<Celebration | null>(null);
  const [tick, setTick] = useState(0);

  // Handlers read the latest list and texts without re-arming the live effect.
  const latest = useRef({ forMe, counter });
  useEffect(() => {
    latest.current = { forMe, counter };
  });

  const sendWatermark = useCallback(() => {
    const upTo = celebrationWatermark(latest.current.forMe ?? [], celebrated.current);
    // A failed mark is not reported: the reactions count as celebrated in this view.
    if (upTo !== null) void mark({ spaceId, upTo }).catch(() => {});
  }, [mark, spaceId]);

  const setAside = useCallback(
    (ids: readonly string[]) => {
      for (const id of ids) celebrated.current.add(id);
      sendWatermark();
    },
    [sendWatermark],
  );

  const show = useCallback(
    (group: readonly ReactionForMe[], withExcerpt: boolean) => {
      if (pending.current !== null) return;
      pending.current = group[0]._id;
      setShown((s) => new Set([...s, ...group.map((r) => r._id)]));
      const opened = readTextAt(spaceId, group[0].enc, latest.current.counter);
      setCelebration(celebrationFor(group, withExcerpt, typeof opened === "string" ? opened : null));
    },
    [spaceId],
  );

  const live = Boolean(forMe && o.ready && o.profileLoaded && w);
  useEffect(() => {
    if (celebration !== null || !live || !forMe || !w) return;
    const t = forMe.filter((r) => !celebrated.current.has(r._id));
    if (t.length === 0) return;
    if (style === "off") return setAside(t.map((r) => r._id));
    const group = liveGroup(t, w);
    const scroll = area.current;
    if (group.length === 0 || !scroll) return;
    if (document.visibilityState === "hidden") {
      const back = () => {
        if (document.visibilityState === "visible") setTick((n) => n + 1);
      };
      document.addEventListener("visibilitychange", back);
      return () => document.removeEventListener("visibilitychange", back);
    }
    const row = scroll.querySelector(rowSelector(group[0].messageId));
    if (!row) {
      const timer = setTimeout(() => show(group, true), NOT_IN_LIST_MS);
      return () => clearTimeout(timer);
    }
    const watch = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting && (e.intersectionRatio >= SEEN_RATIO || e.intersectionRect.height >= SEEN_PX))) return;
        watch.disconnect();
        show(group, false);
      },
      { root: scroll, threshold: [0, 0.25, 0.5, 0.75, 1] },
    );
    watch.observe(row);
    return () => watch.disconnect();
  }, [celebration, live, forMe, w, style, tick, o.rowsKey, area, show, setAside]);

  // The quick reactions' animations are fetched ahead while bursts are on.
  const preload = o.profileLoaded ? style : reduced ? "off" : "burst";
  useEffect(() => {
    if (preload === "burst") QUICK_REACTIONS.forEach(preloadEmojiAnimation);
  }, [preload]);

  const waiting = catchUpReactions(forMe ?? [], w, shown);

  const showCatchUp = () => {
    const group = catchUpGroup(forMe ?? [], waiting, shown, celebrated.current);
    if (group.length === 0) return;
    const go = (withExcerpt: boolean) => {
      if (style !== "off") show(group, withExcerpt);
    };
    const selector = rowSelector(group[0].messageId);
    if (area.current?.querySelector(selector)) scrollToTarget(selector, () => go(false));
    else go(true);
  };

  const onDone = () => {
    pending.current = null;
    if (celebration) setAside(celebration.group);
    setCelebration(null);
  };

  return {
    celebration,
    mode,
    onDone,
    catchUp: { count: messagesWithReactions(waiting), show: showCatchUp, dismiss: () => setAside(waiting.map((r) => r._id)) },
  } as const;
}
