"use client";

import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { overlayAt, swellScale } from "./burstGeometry";
import { captionText, type Celebration } from "./celebration";
import { mountEmojiAnimation } from "./emojiAnimation";
import "./burst.css";

export const BURST_MS = 3_200;
export const GENTLE_MS = 1_500;
export const EXIT_MS = 440;
const SWELL_MS = 420;
const SETTLE_MS = 440;

export type ReactionBurstProps = { burst: Celebration; mode: "burst" | "gentle"; onDone(): void };

/** The bubble swells, holds, and on `settle` eases back and lets go of its anchor. */
function swell(bubble: HTMLElement, mine: boolean) {
  const origin = bubble.style.transformOrigin;
  bubble.style.transformOrigin = mine ? "bottom right" : "bottom left";
  const k = swellScale(bubble.getBoundingClientRect().width);
  const grow = bubble.animate([{ transform: "scale(1)" }, { transform: `scale(${k})` }], {
    duration: SWELL_MS,
    easing: "cubic-bezier(.2,.9,.25,1.35)",
    fill: "forwards",
  });
  let settled = false;
  return {
    settle() {
      if (settled) return;
      settled = true;
      const back = bubble.animate([{ transform: `scale(${k})` }, { transform: "scale(1)" }], { duration: SETTLE_MS, easing: "cubic-bezier(.4,0,.2,1)" });
      grow.cancel();
      back.onfinish = () => {
        bubble.style.transformOrigin = origin;
      };
    },
    cancel() {
      grow.cancel();
      bubble.style.transformOrigin = origin;
    },
  };
}

/** Large emoji over the reacted bubble with who reacted; drawn into the page body. */
export function ReactionBurst({ burst, mode, onDone }: ReactionBurstProps) {
  const overlay = useRef<HTMLDivElement>(null);
  const slots = useRef<(HTMLSpanElement | null)[]>([]);
  const [leaving, setLeaving] = useState(false);
  const done = useRef(onDone);
  useEffect(() => {
    done.current = onDone;
  });

  useEffect(() => {
    const area = document.querySelector<HTMLElement>(".convo-scroll");
    const row = area?.querySelector<HTMLElement>(`[data-mid="${CSS.escape(burst.messageId)}"]`) ?? null;
    const bubble = burst.excerpt === undefined ? (row?.querySelector<HTMLElement>(".bubble, .bubble-media") ?? null) : null;
    if (!area || (!bubble && burst.excerpt === undefined)) {
      done.current();
      return;
    }
    const mine = row === null || row.classList.contains("mine");
    const swelling = bubble ? swell(bubble, mine) : null;

    let frame = 0;
    const follow = () => {
      const { x, y } = overlayAt(area.getBoundingClientRect(), bubble?.getBoundingClientRect() ?? null, mine);
      if (overlay.current) overlay.current.style.transform = `translate3d(${x}px, ${y}px, 0)`;
      frame = requestAnimationFrame(follow);
    };
    follow();

    let finished = false;
    let exit: ReturnType<typeof setTimeout> | undefined;
    const finish = () => {
      if (finished) return;
      finished = true;
      swelling?.settle();
      setLeaving(true);
      exit = setTimeout(() => done.current(), EXIT_MS);
    };
    const loading = new AbortController();
    if (mode === "burst") {
      burst.emojis.forEach((emoji, i) => {
        const slot = slots.current[i];
        // The first emoji's animation sets the burst's length.
        if (slot) void mountEmojiAnimation(slot, emoji, loading.signal, i === 0 ? finish : () => {});
      });
    }
    const timer = setTimeout(finish, mode === "burst" ? BURST_MS : GENTLE_MS);
    return () => {
      loading.abort();
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      clearTimeout(exit);
      if (!finished) swelling?.cancel();
    };
  }, [burst, mode]);

  return createPortal(
    <div ref={overlay} className="burst" aria-hidden="true">
      <div className={`burst-inner${leaving ? " leaving" : ""}`}>
        <div className="burst-fan">
          {burst.emojis.map((emoji, i) => (
            <span
              key={`${mode}-${i}`}
              ref={(el) => {
                slots.current[i] = el;
              }}
              className={`burst-emoji e${i}`}
            >
              {mode === "gentle" ? <span className="burst-text">{emoji}</span> : null}
            </span>
          ))}
          {burst.more > 0 ? <span className="burst-more">+{burst.more}</span> : null}
        </div>
        <div className="burst-by">{captionText(burst)}</div>
      </div>
    </div>,
    document.body,
  );
}
