// Colour classes of people and spaces: eight hue pairs, chosen the same way on every device.

/** Hue class "p0".."p7" of a person's colour number (negative numbers wrap). */
export function personHue(n: number): string {
  return "p" + (((n % 8) + 8) % 8);
}

/** Hue class "s0".."s7" of a space id: 31-multiplier string hash, unsigned 32-bit. */
export function spaceHue(id: string): string {
  let h = 0;
  // Per code point, by its first UTF-16 unit: an astral character counts once.
  for (const ch of id) h = (Math.imul(31, h) + ch.charCodeAt(0)) >>> 0;
  return "s" + (h % 8);
}

/** Up to two upper-case initials, one from each blank-separated word. */
export function initials(name: string): string {
  return name
    .split(" ")
    .map((word) => word.charAt(0))
    .join("")
    .slice(0, 2)
    .toUpperCase();
}
