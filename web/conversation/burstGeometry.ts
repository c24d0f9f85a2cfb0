// Where the celebration stands: over the reacted bubble, leaning to its side,
// and always inside the scroll area.

export const FX_SIZE = 112;
const MINE_LEFT = 0.42 * FX_SIZE;
const THEIRS_RIGHT = 0.58 * FX_SIZE;
const ABOVE = 0.8 * FX_SIZE;
const SIDE_GAP = 50;
const TOP_GAP = 6;
const BOTTOM_GAP = 28;

export type Box = { left: number; right: number; top: number; bottom: number; width?: number };

/** Within lo … hi; when the range is empty its upper end wins. */
const hold = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

/** The overlay's top left, in whole pixels. */
export function overlayAt(area: Box, bubble: Box | null, mine: boolean): { x: number; y: number } {
  let x: number;
  let y: number;
  if (bubble) {
    x = mine ? bubble.left - MINE_LEFT : bubble.right - THEIRS_RIGHT;
    y = bubble.top - ABOVE;
  } else {
    x = (area.left + area.right) / 2 - FX_SIZE / 2;
    y = area.top + 12;
  }
  x = hold(x, area.left + SIDE_GAP, area.right - FX_SIZE - SIDE_GAP);
  y = hold(y, area.top + TOP_GAP, area.bottom - FX_SIZE - BOTTOM_GAP);
  return { x: Math.round(x), y: Math.round(y) };
}

/** How much the bubble swells: narrow ones more, never past 1.14. */
export function swellScale(bubbleWidth: number): number {
  return Math.min(1.14, 1 + 36 / Math.max(bubbleWidth, 1));
}
