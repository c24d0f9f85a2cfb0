// What shapes one water surface, and the three surfaces of the landing page.

export type WaterOptions = {
  /** Simulation cells along the canvas's longer side. */
  cells?: number;
  /** Height differences → surface normal (how steep the lit, refracted waves look). */
  slope?: number;
  /** How far, in texture coordinates, the normal shifts the scene under the water. */
  refract?: number;
  /** Factor on every cell's velocity at every step. */
  damping?: number;
  /** Height → wetness (how readily a passing wave reveals the scene). */
  wetGain?: number;
  /** Simulation steps per second. */
  speed?: number;
};

export type ResolvedWaterOptions = Required<WaterOptions>;

export const WATER_DEFAULTS: ResolvedWaterOptions = { cells: 256, slope: 10, refract: 0.03, damping: 0.995, wetGain: 60, speed: 140 };

export function resolveWaterOptions(options: WaterOptions = {}): ResolvedWaterOptions {
  const out = { ...WATER_DEFAULTS };
  for (const key of Object.keys(WATER_DEFAULTS) as (keyof ResolvedWaterOptions)[]) {
    const value = options[key];
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** The opening screen: slow, long-lived waves that wet readily, to reveal the lockup. */
export const OPENING_WATER: WaterOptions = { cells: 180, slope: 9, refract: 0.025, damping: 0.994, speed: 55, wetGain: 150 };
export const HERO_WATER: WaterOptions = { cells: 200, slope: 9, refract: 0.025, damping: 0.99, speed: 60 };
export const FINALE_WATER: WaterOptions = { cells: 200, slope: 9, refract: 0.04, damping: 0.99, speed: 60 };
