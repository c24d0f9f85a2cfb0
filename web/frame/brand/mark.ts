// The flat mark: palette, vector data in a 100 × 120 box, and its SVG markup.

export const BRAND = {
  cyan: "#22D3EE",
  sky: "#0EA5F5",
  blue: "#1F6BFF",
  deep: "#1B45D8",
  violet: "#A855F7",
  indigo: "#6366F1",
  ink: "#0B1022",
  white: "#FFFFFF",
} as const;

/** Colours only the mark uses. */
export const BUBBLE_TOP = "#2563EB";
export const WAVE_START = "#5EEAFF";
export const WAVE_END = "#22B8F5";

export const MARK_W = 100;
export const MARK_H = 120;

export const KIVO_PATH =
  "M52.6 6.2C60 16 72 30 80 42C88 53 92 65 92 78C92 101 73 118 50 118C27 118 8 101 8 78C8 65 12 53 20 42C28 30 40 16 47.4 6.2C48.7 4.5 51.3 4.5 52.6 6.2Z";
export const VIOLET_PATH = "M58 10C74 30 100 56 100 84C100 108 82 124 56 126C75 113 85 97 85 79C85 58 73 36 58 10Z";
export const BUBBLE_PATH =
  "M29 70C29 55 41 45 56 45C71 45 83 55 83 70C83 85 71 95 56 95H45L34.5 102C33 103 31 101.8 31.4 100.2L33.5 92C30.6 88 29 83 29 77Z";
export const WAVE_PATH = "M2 106C17 97 31 99 44 105C58 112 71 114 98 101V126H2Z";

// Shortest decimal form, free of binary noise (43.5 − 4.4 is 39.1, not 39.099999…).
function num(n: number): string {
  return String(Number(n.toFixed(6)));
}

/** Circles of radius r as paths of two half-arcs each, one after another. */
export function circlesPath(r: number, centres: ReadonlyArray<readonly [number, number]>): string {
  return centres
    .map(([x, y]) => `M${num(x - r)} ${num(y)}a${num(r)} ${num(r)} 0 1 0 ${num(2 * r)} 0a${num(r)} ${num(r)} 0 1 0 ${num(-2 * r)} 0Z`)
    .join("");
}

export const DOTS_PATH = circlesPath(4.4, [
  [43.5, 69.5],
  [56, 69.5],
  [68.5, 69.5],
]);
/** The big dots of the flat one-colour variants. */
export const BIG_DOTS_PATH = circlesPath(6, [
  [34, 80],
  [50, 80],
  [66, 80],
]);

export type MarkVariant = "color" | "mono" | "silhouette";
export type MarkOptions = { dots?: boolean };

/** Inner SVG markup of the mark (no outer svg element), gradient ids under `prefix`. */
export function markMarkup(variant: MarkVariant | string, prefix = "kivo", { dots = true }: MarkOptions = {}): string {
  if (variant === "silhouette") {
    return `<path fill="${BRAND.white}" fill-rule="evenodd" d="${KIVO_PATH}${dots ? BIG_DOTS_PATH : ""}"/>`;
  }
  if (variant === "mono") {
    return `<path fill="${BRAND.blue}" d="${KIVO_PATH}"/>` + (dots ? `<path fill="${BRAND.white}" d="${BIG_DOTS_PATH}"/>` : "");
  }
  const stop = (offset: number, color: string, opacity?: number) =>
    `<stop offset="${offset}" stop-color="${color}"${opacity === undefined ? "" : ` stop-opacity="${opacity}"`}/>`;
  const gradient = (id: string, x1: number, y1: number, x2: number, y2: number, stops: string) =>
    `<linearGradient id="${prefix}-${id}" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}">${stops}</linearGradient>`;
  return (
    "<defs>" +
    gradient("body", 0.25, 0, 0.75, 1, stop(0, BRAND.cyan) + stop(0.5, BRAND.sky) + stop(1, BRAND.blue)) +
    gradient("violet", 0, 0, 0, 1, stop(0, BRAND.violet, 0) + stop(0.42, BRAND.violet, 0.95) + stop(0.78, BRAND.indigo, 0.85) + stop(1, BRAND.blue, 0)) +
    gradient("bubble", 0, 0, 1, 1, stop(0, BUBBLE_TOP) + stop(1, BRAND.deep)) +
    gradient("wave", 0, 0, 1, 0.4, stop(0, WAVE_START) + stop(1, WAVE_END)) +
    `<clipPath id="${prefix}-clip"><path d="${KIVO_PATH}"/></clipPath>` +
    "</defs>" +
    `<path d="${KIVO_PATH}" fill="url(#${prefix}-body)"/>` +
    `<g clip-path="url(#${prefix}-clip)">` +
    `<path d="${VIOLET_PATH}" fill="url(#${prefix}-violet)"/>` +
    `<path d="${BUBBLE_PATH}" fill="url(#${prefix}-bubble)"/>` +
    `<path d="${WAVE_PATH}" fill="url(#${prefix}-wave)" opacity="0.92"/>` +
    "</g>" +
    // The colour mark always has its dots.
    `<path fill="${BRAND.white}" d="${DOTS_PATH}"/>`
  );
}
