"use client";

import { useEffect, type RefObject } from "react";
import { HERO_START, dockProgress, flyerPlace } from "./docking";

export type DockingRefs = {
  page: RefObject<HTMLDivElement | null>;
  nav: RefObject<HTMLElement | null>;
  navBrand: RefObject<HTMLAnchorElement | null>;
  flyer: RefObject<HTMLDivElement | null>;
};

/**
 * Flies the opening lockup into the header as the visitor scrolls, publishes the
 * progress to the stylesheet, and starts the hero once past 35 %.
 */
export function useDocking({ page, nav, navBrand, flyer }: DockingRefs, startHero: () => void) {
  useEffect(() => {
    let pending = 0;
    const update = () => {
      pending = 0;
      const root = page.current;
      const lockup = root?.querySelector("[data-opening] [data-water-text]");
      if (!root || !lockup) return;
      const p = dockProgress(window.scrollY, window.innerHeight);
      const brand = navBrand.current?.getBoundingClientRect();
      if (flyer.current && brand) {
        const { x, y, k } = flyerPlace(p, lockup.getBoundingClientRect(), brand);
        flyer.current.style.transform = `translate(${x}px, ${y}px) scale(${k})`;
      }
      root.style.setProperty("--p", p.toFixed(4));
      root.toggleAttribute("data-docked", p === 1);
      nav.current?.setAttribute("data-scrolled", p === 1 ? "true" : "false");
      if (p > HERO_START) startHero();
    };
    const schedule = () => {
      if (!pending) pending = requestAnimationFrame(update);
    };
    schedule();
    document.fonts?.ready.then(schedule);
    window.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      cancelAnimationFrame(pending);
      window.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
    };
  }, [page, nav, navBrand, flyer, startHero]);
}
