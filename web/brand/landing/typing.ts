// The typed headline's rhythm.

export const HOLD_MS = 2000;
export const ERASE_MS = 26;
export const BETWEEN_MS = 260;

/** The pause after typing one character: 55 to 110 ms. */
export const typePause = (random: number) => 55 + 55 * random;
