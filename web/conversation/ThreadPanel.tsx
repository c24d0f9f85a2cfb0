"use client";

import { Fragment, useEffect, useMemo, useRef } from "react";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { useReadableMessages } from "@/sealing/useDecryption";
import { useThread } from "@/data/messages";
import { Composer } from "./Composer";
import { CloseIcon } from "./icons";
import { reducedMotion } from "./motion";
import { newReplies } from "./threadLogic";
import { ThreadRow } from "./ThreadRow";
import { countLabel } from "@/frame/words";
import "./overlays.css";

export type ThreadPanelProps = {
  parentId: string;
  spaceId: string;
  /** Replies by others after this time are new; null when nothing is. */
  newSince: number | null;
  onClose(): void;
};

const DIVIDER_TOP_PX = 56;
const GLOW_AFTER_MS = 420;
const GLOW_STEP_MS = 140;

/** Once per panel: brings the "New replies" divider near the top when it first shows. */
function useDividerPlacement(area: React.RefObject<HTMLDivElement | null>, hasDivider: boolean) {
  const placed = useRef(false);
  useEffect(() => {
    const el = area.current;
    const divider = el?.querySelector<HTMLElement>(".thread-divider");
    if (placed.current || !hasDivider || !el || !divider) return;
    placed.current = true;
    const offset = divider.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop;
    el.scrollTo({ top: Math.max(0, offset - DIVIDER_TOP_PX), behavior: reducedMotion() ? "instant" : "smooth" });
  }, [area, hasDivider]);
}

/** A message's replies beside the conversation, with a composer that answers in the thread. */
export function ThreadPanel({ parentId, spaceId, newSince, onClose }: ThreadPanelProps) {
  const view = useThread(parentId);
  const parentList = useMemo(() => (view?.parent ? [view.parent] : undefined), [view]);
  // Replies not read on this page yet open for a moment before the panel shows them,
  // as a new row of the list does: with their text, not "…" first.
  const parent = useReadableMessages(spaceId, parentList, true)?.[0];
  const replies = useReadableMessages(spaceId, view?.replies, true);
  const fresh = newReplies(newSince, replies ?? []);
  const area = useRef<HTMLDivElement>(null);
  useDividerPlacement(area, fresh.length > 0);
  useCloseOnEscape(true, onClose);

  return (
    <aside className="thread-panel" aria-label="Thread">
      <div className="thread-panel-inner">
        <header className="convo-hd thread-hd">
          <span className="thread-tile" aria-hidden="true">
            ↳
          </span>
          <h2 className="thread-title">Thread</h2>
          {fresh.length > 0 ? <span className="thread-new-count">{countLabel(fresh.length, "new reply", "new replies")}</span> : null}
          <button type="button" className="tool thread-close" aria-label="Close thread" onClick={onClose}>
            <CloseIcon />
          </button>
        </header>
        <div ref={area} className="thread-scroll scroll-thin">
          {parent ? (
            <div className="thread-parent">
              <ThreadRow m={parent} />
            </div>
          ) : null}
          {(replies ?? []).map((m) => {
            const i = fresh.indexOf(m);
            return (
              <Fragment key={m._id}>
                {i === 0 ? (
                  <div className="new-divider thread-divider" role="separator">
                    New replies
                  </div>
                ) : null}
                <ThreadRow m={m} glowDelay={i < 0 ? undefined : GLOW_AFTER_MS + GLOW_STEP_MS * i} />
              </Fragment>
            );
          })}
        </div>
        <Composer spaceId={spaceId} parentId={parentId} placeholder="Reply in thread" />
      </div>
    </aside>
  );
}
