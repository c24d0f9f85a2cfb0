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
