// How each bubble outline reads and draws. The ids are a profile preference,
// defined with the others where the server checks them.
import { DEFAULT_PREFERENCES, SHAPES, type Shape } from "@/convex/shared/preferences";

export { SHAPES, type Shape };

export const SHAPE_LABEL: Record<Shape, string> = {
  kivo: "Kivo",
  leaf: "Leaf",
  pebble: "Pebble",
  tab: "Tab",
  ticket: "Ticket",
  spine: "Spine",
};

export const SHAPE_BLURB: Record<Shape, string> = {
  kivo: "Rounded, with a tail pointing at who spoke.",
  leaf: "Two opposite corners pinched.",
  pebble: "An organic outline, a little different every time.",
  tab: "Flat against the speaker, rounded into the room.",
  ticket: "A notch and a perforation on the speaker's side.",
  spine: "No shape — plain text with a line in their colour.",
};

/** The profile's shape, or the default for none or an unknown id. */
export function shapeOf(value: string | null | undefined): Shape {
  return (SHAPES as readonly string[]).includes(value ?? "") ? (value as Shape) : DEFAULT_PREFERENCES.shape;
}

/** A per-seed border-radius from the 32-bit FNV-1a hash: eight radii of 15–30px. */
export function pebbleRadius(seed: string): string {
  let h = 2166136261;
  // Per code point, by its first UTF-16 unit: an astral character counts once.
  for (const ch of seed) h = Math.imul(h ^ ch.charCodeAt(0), 16777619) >>> 0;
  const r = (k: number) => `${15 + ((h >>> (4 * k)) & 15)}px`;
  return `${r(0)} ${r(1)} ${r(2)} ${r(3)} / ${r(4)} ${r(5)} ${r(6)} ${r(7)}`;
}
