// The cards' little rules, free of React.
import { AWAY_CHIPS } from "../people";

/** The shape card moves to the next shape this often until the visitor picks one. */
export const SHAPES_CYCLE_MS = 1700;

export const startCounts = () => AWAY_CHIPS.map(([, , n]) => n);

/** Text scale steps of 0.1, rounded to hundredths, kept within 0.85 to 1.35. */
export const smaller = (scale: number) => Math.max(0.85, Math.round((scale - 0.1) * 100) / 100);
export const larger = (scale: number) => Math.min(1.35, Math.round((scale + 0.1) * 100) / 100);

export type ReactState = { chosen: string | null; picks: number };

/** One reaction at a time: pressing the chosen one takes it back, another replaces it. */
export function pressReaction(state: ReactState, emoji: string): ReactState {
  if (state.chosen === emoji) return { chosen: null, picks: state.picks };
  return { chosen: emoji, picks: state.picks + 1 };
}

/** The burst's ten copies: angle and distance of the i-th. */
export function burstRays(): { angle: number; distance: number }[] {
  return Array.from({ length: 10 }, (_, i) => ({ angle: 36 * i, distance: 64 + (i % 3) * 18 }));
}
