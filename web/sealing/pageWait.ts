// The gate's minimum loading time, page-wide: the first gate to complete its wait sets
// the flag, and every later gate of the page load shows its content without waiting.
// A gate that goes away before its wait is over leaves the flag unset.

import { LOADER_LOOP_MS } from "@/frame/brand/KivoLoader";

export type PageWait = {
  isOver(): boolean;
  /** Starts one gate's wait; returns the cancel for when the gate goes away first. */
  start(onOver: () => void, reducedMotion: boolean): () => void;
};

export function createPageWait(ms = LOADER_LOOP_MS): PageWait {
  let over = false;
  return {
    isOver: () => over,
    start(onOver, reducedMotion) {
      const timer = setTimeout(() => {
        over = true;
        onOver();
      }, reducedMotion ? 0 : ms);
      return () => clearTimeout(timer);
    },
  };
}

export const pageWait = createPageWait();

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}
