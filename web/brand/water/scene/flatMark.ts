// The flat mark drawn on a 2D canvas, for scenes where WebGL2 is missing: the
// mark's own paths and gradients, in its 100 × 120 box.

import { BRAND, BUBBLE_PATH, BUBBLE_TOP, DOTS_PATH, KIVO_PATH, MARK_H, VIOLET_PATH, WAVE_END, WAVE_PATH, WAVE_START } from "@/frame/brand/mark";

type Paths = { kivo: Path2D; violet: Path2D; bubble: Path2D; wave: Path2D; dots: Path2D };
let paths: Paths | null = null;

function markPaths(): Paths {
  paths ??= {
    kivo: new Path2D(KIVO_PATH),
    violet: new Path2D(VIOLET_PATH),
    bubble: new Path2D(BUBBLE_PATH),
    wave: new Path2D(WAVE_PATH),
    dots: new Path2D(DOTS_PATH),
  };
  return paths;
}

function linear(ctx: CanvasRenderingContext2D, x0: number, y0: number, x1: number, y1: number, stops: [number, string][]) {
  const g = ctx.createLinearGradient(x0, y0, x1, y1);
  for (const [at, colour] of stops) g.addColorStop(at, colour);
  return g;
}

/** The colour mark, `height` px high, its box's top left corner at (x, y). */
export function drawFlatMark(ctx: CanvasRenderingContext2D, x: number, y: number, height: number) {
  const p = markPaths();
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(height / MARK_H, height / MARK_H);
  // Shadows ignore the transform: size them in device pixels per box unit.
  const k = Math.hypot(ctx.getTransform().a, ctx.getTransform().b);

  ctx.save();
  ctx.shadowColor = "rgba(31,107,255,0.35)";
  ctx.shadowBlur = 12 * k;
  ctx.shadowOffsetY = 6 * k;
  ctx.fillStyle = linear(ctx, 29, 4.5, 71, 118, [[0, BRAND.cyan], [0.5, BRAND.sky], [1, BRAND.blue]]);
  ctx.fill(p.kivo);
  ctx.restore();

  ctx.save();
  ctx.clip(p.kivo);
  ctx.fillStyle = linear(ctx, 0, 10, 0, 126, [
    [0, "rgba(168,85,247,0)"],
    [0.42, "rgba(168,85,247,0.95)"],
    [0.78, "rgba(99,102,241,0.85)"],
    [1, "rgba(31,107,255,0)"],
  ]);
  ctx.fill(p.violet);
  ctx.fillStyle = linear(ctx, 29, 45, 83, 103, [[0, BUBBLE_TOP], [1, BRAND.deep]]);
  ctx.fill(p.bubble);
  ctx.globalAlpha = 0.92;
  ctx.fillStyle = linear(ctx, 2, 97, 98, 108.6, [[0, WAVE_START], [1, WAVE_END]]);
  ctx.fill(p.wave);
  ctx.restore();

  ctx.fillStyle = BRAND.white;
  ctx.fill(p.dots);
  ctx.restore();
}
