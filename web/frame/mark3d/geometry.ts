// Where the bead sits in its picture and canvas: all a still needs, without the renderer and
// its shaders.

/** The bead's box in its square canvas, as fractions of the side (bottom from the top). */
export const MARK3D = {
  width: 1.08 / 1.9,
  height: (1.37 + 0.08) / 1.9,
  bottom: 1.68 / 1.9,
} as const;

/** The standard pose of the still picture, the icons and the brand files. */
export const MARK3D_POSE = { turn: 0.25, tilt: 0.05 } as const;

/** Width of the still picture for a mark `size` px high. */
export function mark3dWidth(size: number): number {
  return Math.round((size * MARK3D.width) / MARK3D.height);
}

/** The live canvas over a mark `size` px high: its side and offset from the mark's box. */
export function liveCanvasBox(size: number): { side: number; left: number; top: number } {
  const side = size / MARK3D.height;
  return { side, left: (mark3dWidth(size) - side) / 2, top: size - side * MARK3D.bottom };
}
