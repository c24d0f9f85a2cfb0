// The nine vector brand files, written from the mark's own markup so that the
// downloads never drift from what the app draws.

import { BRAND, MARK_H, MARK_W, markMarkup } from "@/frame/brand/mark";

const SVG_NS = "http://www.w3.org/2000/svg";
const WORD_FONT = "Nunito, 'Varela Round', 'SF Pro Rounded', ui-rounded, system-ui, sans-serif";
/** The brand word's tracking: -0.02 em, as the "brand-word" class sets it. */
const TRACKING = -0.02;

type Tone = "light" | "dark";

function svg(width: number, height: number, content: string): string {
  return `<svg xmlns="${SVG_NS}" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}">${content}</svg>`;
}

function placedMark(prefix: string, x: number, y: number, scale: number): string {
  return `<g transform="translate(${x} ${y}) scale(${scale})">${markMarkup("color", prefix)}</g>`;
}

function word(x: number, y: number, size: number, anchor: "middle" | "start", tone: Tone): string {
  const spacing = Number((TRACKING * size).toFixed(6));
  const fill = tone === "dark" ? BRAND.white : BRAND.ink;
  return (
    `<text x="${x}" y="${y}" font-size="${size}" letter-spacing="${spacing}" text-anchor="${anchor}" ` +
    `font-weight="800" font-family="${WORD_FONT}" fill="${fill}">kivo</text>`
  );
}

/** Stacked logo: the mark 140 high, centred across a 240 × 262 canvas, the word below. */
function stackedLogo(tone: Tone): string {
  const scale = 140 / MARK_H;
  const x = Number(((240 - MARK_W * scale) / 2).toFixed(1));
  return svg(240, 262, placedMark("kivo", x, 4, scale) + word(120, 236, 92, "middle", tone));
}

function lockup(tone: Tone): string {
  return svg(300, 120, placedMark("kivo", 4, 6, 0.9) + word(104, 86, 80, "start", tone));
}

/** App icon: the mark's box 62 % of the icon high, centred across, its top at 18 %. */
function appIcon(tone: Tone): string {
  const side = 1024;
  const markHeight = side * 0.62;
  const scale = markHeight / MARK_H;
  const markWidth = (markHeight * MARK_W) / MARK_H;
  const ground = tone === "dark" ? BRAND.ink : BRAND.white;
  return svg(
    side,
    side,
    `<rect width="${side}" height="${side}" fill="${ground}"/>` + placedMark("icon", (side - markWidth) / 2, side * 0.18, scale),
  );
}

/** File name → file text, for every vector file under /brand/. */
export function brandSvgs(): Record<string, string> {
  return {
    "kivo-mark.svg": svg(MARK_W, MARK_H, markMarkup("color", "kivo")),
    "kivo-mark-mono.svg": svg(MARK_W, MARK_H, markMarkup("mono", "kivo")),
    "kivo-mark-silhouette.svg": svg(MARK_W, MARK_H, markMarkup("silhouette", "kivo")),
    "kivo-logo-light.svg": stackedLogo("light"),
    "kivo-logo-dark.svg": stackedLogo("dark"),
    "kivo-lockup-light.svg": lockup("light"),
    "kivo-lockup-dark.svg": lockup("dark"),
    "kivo-app-icon-light.svg": appIcon("light"),
    "kivo-app-icon-dark.svg": appIcon("dark"),
  };
}
