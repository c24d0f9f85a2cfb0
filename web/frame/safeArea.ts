// Safe-area insets only ever grow: a rotation that shrinks one keeps the larger value.

export const SAFE_AREA_SIDES = ["top", "bottom", "left", "right"] as const;
export type SafeAreaSide = (typeof SAFE_AREA_SIDES)[number];
export type Insets = Record<SafeAreaSide, number>;

export const NO_INSETS: Insets = { top: 0, bottom: 0, left: 0, right: 0 };

// Returns the new maxima and the sides whose published value must change.
export function growInsets(seen: Insets, measured: Insets): { seen: Insets; changed: SafeAreaSide[] } {
  const next = { ...seen };
  const changed: SafeAreaSide[] = [];
  for (const side of SAFE_AREA_SIDES) {
    const value = measured[side];
    if (Number.isFinite(value) && value > next[side]) {
      next[side] = value;
      changed.push(side);
    }
  }
  return { seen: next, changed };
}
