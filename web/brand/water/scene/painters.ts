// The three scenes under the landing page's water. Each finds its page markers
// beside the water canvas and paints over white; a missing marker leaves white
// (the hero uses a default centre instead).

import { BRAND } from "@/frame/brand/mark";
import { paintGlow, paintMark, paintText, rectIn } from "./drawing";

function white(ctx: CanvasRenderingContext2D, width: number, height: number) {
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, width, height);
}

const marker = (water: HTMLCanvasElement, selector: string) => water.parentElement?.querySelector(selector) ?? null;

/** The opening lockup under the water: glow, mark and word. */
export function paintOpening(ctx: CanvasRenderingContext2D, width: number, height: number, water: HTMLCanvasElement) {
  white(ctx, width, height);
  const lockup = marker(water, "[data-water-text]");
  if (!lockup) return;
  const box = rectIn(lockup, water);
  paintGlow(ctx, box.left + box.width / 2, box.top + box.height / 2, 0.9 * box.width, width, height);
  const mark = lockup.querySelector("[data-mark]");
  if (mark) {
    const m = rectIn(mark, water);
    paintMark(ctx, m.left, m.top, m.width, m.height);
  }
  const word = lockup.querySelector("[data-word]");
  if (word) paintText(ctx, word, rectIn(word, water), () => BRAND.ink);
}

export type Blob = { x: number; y: number; radius: number; colour: string };

/** The hero's four colour blobs around its anchor (ax, ay), or a default centre. */
export function heroBlobs(width: number, height: number, anchor: { x: number; y: number } | null): Blob[] {
  const { x: ax, y: ay } = anchor ?? { x: 0.72 * width, y: 0.5 * height };
  const d = Math.min(0.32 * Math.max(width, height), 440);
  return [
    { x: ax - 0.3 * d, y: ay - 0.3 * d, radius: 0.9 * d, colour: "rgba(34,211,238,0.5)" },
    { x: ax + 0.4 * d, y: ay - 0.1 * d, radius: 0.85 * d, colour: "rgba(168,85,247,0.4)" },
    { x: ax, y: ay + 0.45 * d, radius: 0.95 * d, colour: "rgba(31,107,255,0.38)" },
    { x: 0.06 * width, y: height, radius: 1.2 * d, colour: "rgba(34,211,238,0.14)" },
  ];
}

/** Soft colour behind the hero's demo. */
export function paintHero(ctx: CanvasRenderingContext2D, width: number, height: number, water: HTMLCanvasElement) {
  white(ctx, width, height);
  const anchorEl = marker(water, "[data-water-anchor]");
  const a = anchorEl ? rectIn(anchorEl, water) : null;
  const anchor = a ? { x: a.left + a.width / 2, y: a.top + a.height / 2 } : null;
  for (const blob of heroBlobs(width, height, anchor)) {
    const g = ctx.createRadialGradient(blob.x, blob.y, 0, blob.x, blob.y, blob.radius);
    g.addColorStop(0, blob.colour);
    g.addColorStop(1, "rgba(255,255,255,0)");
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, width, height);
  }
}

/** The giant word in the brand gradient, on a glow. */
export function paintFinale(ctx: CanvasRenderingContext2D, width: number, height: number, water: HTMLCanvasElement) {
  white(ctx, width, height);
  const word = marker(water, "[data-water-text]");
  if (!word) return;
  const box = rectIn(word, water);
  paintGlow(ctx, box.left + box.width / 2, box.top + 0.45 * box.height, 1.4 * box.height, width, height);
  paintText(ctx, word, box, (left, right) => {
    const g = ctx.createLinearGradient(left, 0, right, 0);
    g.addColorStop(0, BRAND.cyan);
    g.addColorStop(0.3, BRAND.sky);
    g.addColorStop(0.62, BRAND.blue);
    g.addColorStop(1, BRAND.violet);
    return g;
  });
}
