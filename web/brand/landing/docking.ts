// The header docking: how far the visitor has scrolled out of the opening screen,
// and where the flying lockup stands on its way into the header.

import { easeInOutCubic } from "./intro";

/** Scroll progress 0 to 1: docked at 0.7 window heights. */
export function dockProgress(scrollY: number, windowHeight: number): number {
  return Math.min(1, Math.max(0, scrollY / (0.7 * windowHeight)));
}

/** Progress past which the hero starts (and stays started). */
export const HERO_START = 0.35;

type Box = { left: number; top: number; height: number };

/** The flyer's place and scale: from the lockup's box toward the header brand's box. */
export function flyerPlace(p: number, lockup: Box, brand: Box): { x: number; y: number; k: number } {
  const d = easeInOutCubic(p);
  const x = lockup.left + (brand.left - lockup.left) * d;
  const y = lockup.top + (brand.top - lockup.top) * d;
  const k = 1 + (brand.height / lockup.height - 1) * d;
  return { x, y, k };
}
