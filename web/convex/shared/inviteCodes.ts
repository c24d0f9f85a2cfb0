// Invitation codes as people type or paste them, the same on both sides.

/** Trimmed and upper-cased; nothing reads as an empty code. */
export function normalCode(raw: string | null | undefined): string {
  return (raw ?? "").trim().toUpperCase();
}
