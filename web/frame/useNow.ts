import { useEffect, useState, useSyncExternalStore } from "react";

/** The current time, refreshed every intervalMs while active; frozen while not. */
export function useNow(active: boolean, intervalMs = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const id = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(id);
  }, [active, intervalMs]);
  return now;
}

function useMedia(query: string): boolean {
  return useSyncExternalStore(
    (onChange) => {
      const list = window.matchMedia(query);
      list.addEventListener("change", onChange);
      return () => list.removeEventListener("change", onChange);
    },
    () => window.matchMedia(query).matches,
    // Pre-rendered pages are laid out for the narrow screen until scripts run.
    () => false,
  );
}

export const WIDE_QUERY = "(min-width: 768px)";
export const TOUCH_QUERY = "(pointer: coarse)";
export const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

/** True on the wide layout (the rail beside the page). */
export function useWide(): boolean {
  return useMedia(WIDE_QUERY);
}

/** True when the main pointer is a finger. */
export function useTouch(): boolean {
  return useMedia(TOUCH_QUERY);
}

export function useReducedMotion(): boolean {
  return useMedia(REDUCED_MOTION_QUERY);
}
