// Invitation codes as the server makes them and people type or paste them.

/** Symbols in a code the server makes; the forms take no more. */
export const CODE_LENGTH = 16;

/** Trimmed and upper-cased; nothing reads as an empty code. */
export function normalCode(raw: string | null | undefined): string {
  return (raw ?? "").trim().toUpperCase();
}
