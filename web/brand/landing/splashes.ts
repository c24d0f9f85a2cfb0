// Splashes in a pond: how many fall at once, how hard they hit, where ambient ones land.

/** At most this many falling marks show at once; the oldest go first. */
export const MAX_SPLASHES = 9;

export function keepNewest<T>(list: T[]): T[] {
  return list.length > MAX_SPLASHES ? list.slice(list.length - MAX_SPLASHES) : list;
}

export function splashRipple(big: boolean): { radius: number; strength: number } {
  return big ? { radius: 72, strength: -0.6 } : { radius: 34, strength: -0.32 };
}

/** An ambient splash somewhere in the middle band of a w × h section. */
export function ambientSpot(w: number, h: number, random: () => number): { x: number; y: number } {
  return { x: w * (0.15 + 0.7 * random()), y: h * (0.28 + 0.4 * random()) };
}

/** Hero pointer moves ripple only this far from the last ripple point. */
export const HERO_MOVE_GAP = 40;

export function farEnough(last: { x: number; y: number }, x: number, y: number): boolean {
  return Math.hypot(x - last.x, y - last.y) >= HERO_MOVE_GAP;
}
