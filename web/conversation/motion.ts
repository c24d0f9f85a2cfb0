// Shared motion helpers of the conversation: the reduced-motion test, waiting for
// a smooth scroll to end, and replaying the glow on rows the view points at.

export function reducedMotion(): boolean {
  return typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
}

/** Calls back once: on the element's first "scrollend", or after 900 ms when none comes. */
export function afterScroll(el: HTMLElement, callback: () => void): void {
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    el.removeEventListener("scrollend", finish);
    clearTimeout(timer);
    callback();
  };
  const timer = setTimeout(finish, 900);
  el.addEventListener("scrollend", finish);
}

/** Replays the glow on each row's bubbles, one row after another. */
export function glowRows(rows: readonly Element[], step = 110): void {
  rows.forEach((row, i) => {
    for (const el of row.querySelectorAll<HTMLElement>(".bubble, .bubble-media")) {
      el.classList.remove("glow");
      void el.offsetWidth; // restart the animation
      el.style.animationDelay = `${i * step}ms`;
      el.classList.add("glow");
      const end = (e: AnimationEvent) => {
        if (e.animationName !== "msg-glow") return;
        el.classList.remove("glow");
        el.style.animationDelay = "";
        el.removeEventListener("animationend", end);
      };
      el.addEventListener("animationend", end);
    }
  });
}

export type BubbleMeasure = { width: number; height: number; body: string };

/** What a changed text does to its bubble: nothing for the same text; a flash, and a resize past 1 px. */
export function textChange(before: BubbleMeasure | null, now: BubbleMeasure): { resize: boolean } | null {
  if (before === null || before.body === now.body) return null;
  return { resize: Math.abs(before.width - now.width) > 1 || Math.abs(before.height - now.height) > 1 };
}

const TWEEN_EASE = "cubic-bezier(.22,.72,.3,1)";

/** Grows or shrinks the bubble from its old size to its new one, clipped meanwhile, and flashes it once. */
export function playTextChange(el: HTMLElement, before: BubbleMeasure, now: BubbleMeasure, resize: boolean): void {
  if (typeof el.animate !== "function") return;
  if (resize) {
    el.style.overflow = "hidden";
    const tween = el.animate(
      [
        { width: `${before.width}px`, height: `${before.height}px` },
        { width: `${now.width}px`, height: `${now.height}px` },
      ],
      { duration: 420, easing: TWEEN_EASE },
    );
    const unclip = () => el.style.removeProperty("overflow");
    tween.onfinish = unclip;
    tween.oncancel = unclip;
  }
  el.animate([{ filter: "brightness(1.35) saturate(1.25)" }, { filter: "none" }], { duration: 700, easing: "ease-out" });
}
