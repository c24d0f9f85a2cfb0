// The intro's choreography as pure functions of time: the mark falls (250–950 ms),
// splashes, squashes and fades (280 ms); the opening water clears from 3,000 to 3,800 ms,
// or within 500 ms of a skip.

import { MARK3D, MARK3D_POSE, type Mark3DPose } from "@/frame/mark3d/mark3d";

export const FALL_START = 250;
export const FALL_MS = 700;
export const SPLASH_AT = FALL_START + FALL_MS;
const SQUASH_MS = 280;
const CLEAR_START = 3000;
const CLEAR_MS = 800;
const SKIP_CLEAR_MS = 500;
/** The intro ends after this long whatever happens. */
export const SAFETY_MS = 5300;

const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

export function easeInOutCubic(x: number): number {
  return x < 0.5 ? 4 * x * x * x : 1 - (2 - 2 * x) ** 3 / 2;
}

/** The falling mark's height for a window `windowHeight` px high. */
export function introMarkSize(windowHeight: number): number {
  return Math.min(130, Math.max(84, 0.13 * windowHeight));
}

export type IntroTimes = { splashAt: number | null; skipAt: number | null };

/** Opening water's clear amount at r ms, and whether the intro is over. */
export function introClear(r: number, { skipAt }: IntroTimes): { clear: number; done: boolean } {
  const q = skipAt === null ? 0 : clamp01((r - skipAt) / SKIP_CLEAR_MS);
  const clear = Math.max(easeInOutCubic(clamp01((r - CLEAR_START) / CLEAR_MS)), q);
  return { clear, done: r >= CLEAR_START + CLEAR_MS || q >= 1 };
}

export type IntroFrame = {
  /** The mark's foot, CSS px from the window's top. */
  foot: number;
  /** The 3D canvas: its side and top left corner, and the pose it renders. */
  box: number;
  canvas: { x: number; y: number };
  pose: Mark3DPose;
  /** The flat mark group's transform and opacity. */
  flat: { transform: string; opacity: number };
  shadow: { x: number; y: number; width: number; height: number; scale: number; opacity: number };
};

/** Where everything stands at r ms, landing on (tx, ty) with a mark m px high. */
export function introFrame(r: number, tx: number, ty: number, m: number, splashAt: number | null): IntroFrame {
  const f = clamp01((r - FALL_START) / FALL_MS) ** 2;
  const splashed = splashAt !== null;
  const s = splashed ? clamp01((r - splashAt) / SQUASH_MS) : 0;
  const e = 1 - (1 - s) ** 3;
  const foot = splashed ? ty + 0.1 * m * e : ty - (ty + 1.6 * m) * (1 - f);
  const wobble = Math.sin(r / 60);
  const box = (0.85 * m) / MARK3D.width;
  const pose: Mark3DPose = splashed
    ? { turn: MARK3D_POSE.turn + 0.9 * (1 - f), tilt: MARK3D_POSE.tilt, lengthwise: 1.1 - 0.55 * e, sideways: 0.95 + 0.45 * e, alpha: Math.max(0, 1 - 1.7 * s) }
    : { turn: MARK3D_POSE.turn + 0.9 * (1 - f), tilt: MARK3D_POSE.tilt, lengthwise: 1 + 0.1 * f + 0.03 * wobble, sideways: 1 - 0.05 * f - 0.015 * wobble, alpha: 1 };
  const u = m / 120;
  const flat = splashed
    ? { transform: `translate(${tx} ${ty}) scale(${u * (1 + 0.7 * s)} ${u * (1 - s)}) translate(-50 -118)`, opacity: 1 - s }
    : { transform: `translate(${tx} ${foot}) scale(${u * (1 - 0.08 * f)} ${u * (1 + 0.14 * f)}) translate(-50 -118)`, opacity: 1 };
  const width = 1.1 * m;
  return {
    foot,
    box,
    canvas: { x: tx - box / 2, y: foot - box * MARK3D.bottom },
    pose,
    flat,
    shadow: { x: tx - width / 2, y: ty - 0.12 * width, width, height: 0.24 * width, scale: 0.3 + 0.7 * f, opacity: splashed ? 0 : 0.9 * f },
  };
}
