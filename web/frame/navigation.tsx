"use client";

import { useEffect, useRef, type MouseEvent } from "react";
import { usePathname, useRouter } from "next/navigation";

// In-app page views since the scripts loaded; a reload starts again at 0.
const pageViews = { pages: 0 };

// Counts path changes (not query changes), including the first render.
export function NavTracker() {
  const path = usePathname();
  const last = useRef<string | null>(null);
  useEffect(() => {
    if (last.current === path) return;
    last.current = path;
    pageViews.pages += 1;
  }, [path]);
  return null;
}

// True when a back link should go back in history instead of following its href.
export function shouldGoBack(pages: number): boolean {
  return pages > 1;
}

export function useBack(): (event: MouseEvent<HTMLElement>) => void {
  const router = useRouter();
  return (event) => {
    if (!shouldGoBack(pageViews.pages)) return;
    event.preventDefault();
    router.back();
  };
}
