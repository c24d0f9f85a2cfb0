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

type MediaStore = { subscribe(onChange: () => void): () => void; read(): boolean };

// One list per query for as long as the page's matchMedia is the same: asking anew on
// every render parses the query again, and a subscribe made per render re-subscribes
// on every render (a long list renders on every message that arrives).
const storesByMatcher = new WeakMap<typeof window.matchMedia, Map<string, MediaStore>>();

function mediaStore(query: string): MediaStore {
  const matcher = window.matchMedia;
  let stores = storesByMatcher.get(matcher);
  if (!stores) storesByMatcher.set(matcher, (stores = new Map()));
  let store = stores.get(query);
  if (!store) {
    const list = matcher.call(window, query);
    // While anyone listens, the answer is kept from the change events: reading
    // `matches` brings the page's style up to date, and React reads a store on every
    // render and again after each commit.
    let listening = 0;
    let matches = false;
    store = {
      subscribe(onChange) {
        const changed = () => {
          matches = list.matches;
          onChange();
        };
        if (listening++ === 0) matches = list.matches;
        list.addEventListener("change", changed);
        return () => {
          listening--;
          list.removeEventListener("change", changed);
        };
      },
      read: () => (listening > 0 ? matches : list.matches),
    };
    stores.set(query, store);
  }
  return store;
}

// Pre-rendered pages are laid out for the narrow screen until scripts run.
const offServer = () => false;
const noSubscription = () => () => {};

function useMedia(query: string): boolean {
  const store = typeof window === "undefined" ? null : mediaStore(query);
  return useSyncExternalStore(store?.subscribe ?? noSubscription, store?.read ?? offServer, offServer);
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
