// The frame loop's timing and the ambient drips of a water surface.

/** The time step of a loop's first frame, ms. */
export const FIRST_FRAME_MS = 16;
/** The longest time step of one frame, ms. */
export const MAX_FRAME_MS = 50;

/** When the next drip falls: 0.6 to 1.4 periods from now. */
export function nextDripAt(now: number, period: number, random: number): number {
  return now + period * (0.6 + 0.8 * random);
}

/** A drip somewhere on a w × h canvas: a small dent of random size and depth. */
export function randomDrip(w: number, h: number, random: () => number) {
  return { x: random() * w, y: random() * h, radius: 20 + 16 * random(), strength: -(0.06 + 0.1 * random()) };
}
