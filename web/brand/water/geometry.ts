// The pure arithmetic of a water surface: grid size, splash placement, fixed-rate steps.

/** Grid cells for a canvas of CSS size w × h: the longer side gets `cells`, the aspect is kept. */
export function gridSize(w: number, h: number, cells: number): { width: number; height: number } {
  const k = cells / Math.max(w, h, 1);
  return { width: Math.max(2, Math.round(w * k)), height: Math.max(2, Math.round(h * k)) };
}

export type SplashUniforms = { center: [number, number]; radius: number; aspect: number };

/** A splash at (x, y) CSS px with a radius in CSS px, in the splash pass's units (v upward, canvas heights). */
export function splashUniforms(x: number, y: number, radius: number, w: number, h: number): SplashUniforms {
  return { center: [x / w, 1 - y / h], radius: radius / h, aspect: w / h };
}

/** Most steps one update takes; time beyond them is dropped. */
export const MAX_STEPS = 12;

/**
 * One update of `dt` ms against the carried time `carry`: how many steps of `stepMs` to
 * take now and what carries over. The carry never exceeds MAX_STEPS steps.
 */
export function fixedSteps(carry: number, dt: number, stepMs: number): { steps: number; carry: number } {
  const held = Math.min(carry + dt, MAX_STEPS * stepMs);
  // A hair of tolerance so that 12 × step, stepped 12 times, is 12 steps and not 11.
  const steps = Math.min(MAX_STEPS, Math.floor(held / stepMs + 1e-9));
  return { steps, carry: Math.max(0, held - steps * stepMs) };
}
