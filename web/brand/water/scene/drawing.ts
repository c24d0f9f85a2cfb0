// Drawing routines the scene painters share: a soft glow, an element's text as the
// page shows it, and the brand mark.

import { MARK3D, MARK3D_POSE, createMark3D, type Mark3DRenderer } from "@/frame/mark3d/mark3d";
import { drawFlatMark } from "./flatMark";

export type Rect = { left: number; top: number; width: number; height: number };

/** An element's box relative to the water canvas, CSS px. */
export function rectIn(el: Element, water: HTMLCanvasElement): Rect {
  const r = el.getBoundingClientRect();
  const w = water.getBoundingClientRect();
  return { left: r.left - w.left, top: r.top - w.top, width: r.width, height: r.height };
}

/** A faint cyan-to-violet glow over the whole canvas, centred at (x, y). */
export function paintGlow(ctx: CanvasRenderingContext2D, x: number, y: number, radius: number, width: number, height: number) {
  const g = ctx.createRadialGradient(x, y, 0, x, y, radius);
  g.addColorStop(0, "rgba(34,211,238,0.12)");
  g.addColorStop(0.5, "rgba(168,85,247,0.06)");
  g.addColorStop(1, "rgba(255,255,255,0)");
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, width, height);
}

/** Where the text's baseline falls so that its font box sits centred in the element's box. */
export function centredBaseline(top: number, height: number, ascent: number, descent: number): number {
  return top + (height - (ascent + descent)) / 2 + ascent;
}

/** Draws an element's trimmed text in its computed font; `fill` gets the text's left and right x. */
export function paintText(
  ctx: CanvasRenderingContext2D,
  el: Element,
  rect: Rect,
  fill: (left: number, right: number) => string | CanvasGradient,
) {
  const text = el.textContent?.trim() ?? "";
  if (!text) return;
  const style = getComputedStyle(el);
  ctx.save();
  ctx.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  if ("letterSpacing" in ctx) ctx.letterSpacing = style.letterSpacing === "normal" ? "0px" : style.letterSpacing;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  const m = ctx.measureText(text);
  const y = centredBaseline(rect.top, rect.height, m.fontBoundingBoxAscent, m.fontBoundingBoxDescent);
  ctx.fillStyle = fill(rect.left, rect.left + m.width);
  ctx.fillText(text, rect.left, y);
  ctx.restore();
}

/** The part of a square render of side `side` that holds the mark's box. */
export function markSourceRect(side: number): Rect {
  return {
    left: (0.5 - MARK3D.width / 2) * side,
    top: (MARK3D.bottom - MARK3D.height) * side,
    width: MARK3D.width * side,
    height: MARK3D.height * side,
  };
}

// One off-screen 3D mark for every painter of the page; "flat" once WebGL2 is known missing.
let offscreen: { canvas: HTMLCanvasElement; renderer: Mark3DRenderer } | "flat" | null = null;

function offscreenMark() {
  if (offscreen === null) {
    const canvas = document.createElement("canvas");
    const renderer = createMark3D(canvas);
    offscreen = renderer ? { canvas, renderer } : "flat";
  }
  return offscreen;
}

/** The brand mark filling the rectangle's height: the 3D render, or the flat drawing without WebGL2. */
export function paintMark(ctx: CanvasRenderingContext2D, x: number, y: number, width: number, height: number) {
  const mark = offscreenMark();
  if (mark === "flat") {
    drawFlatMark(ctx, x, y, height);
    return;
  }
  mark.renderer.size(height / MARK3D.height);
  mark.renderer.render(MARK3D_POSE);
  const src = markSourceRect(mark.canvas.width);
  ctx.drawImage(mark.canvas, src.left, src.top, src.width, src.height, x, y, width, height);
}
