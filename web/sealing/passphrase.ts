// What the set-up screen tells people about the passphrase they type. Lengths count
// UTF-16 code units, as typed (before any normalisation).

import { MIN_PASSPHRASE } from "./primitives";

export type Strength = { score: 0 | 1 | 2 | 3 | 4; label: "" | "Too short" | "Okay" | "Good" | "Strong" };
export type Match = "none" | "ok" | "typing" | "bad";

const LABELS = ["Too short", "Too short", "Okay", "Good", "Strong"] as const;

export function passphraseStrength(passphrase: string): Strength {
  if (passphrase === "") return { score: 0, label: "" };
  let score = passphrase.length >= MIN_PASSPHRASE ? 2 : passphrase.length >= 8 ? 1 : 0;
  if (passphrase.length >= 20) score++;
  if (/[a-z]/.test(passphrase) && /[A-Z0-9]/.test(passphrase)) score++;
  if (/[^A-Za-z0-9]/.test(passphrase)) score++;
  const capped = Math.min(score, 4) as Strength["score"];
  return { score: capped, label: LABELS[capped] };
}

export function passphraseMatch(passphrase: string, confirmation: string): Match {
  if (confirmation === "") return "none";
  if (confirmation === passphrase) return "ok";
  return passphrase.startsWith(confirmation) ? "typing" : "bad";
}

/** The line under the passphrase field. */
export function passphraseHint(passphrase: string): string {
  if (passphrase === "") return "At least 12 characters. A short sentence you'll remember works well.";
  if (passphrase.length >= MIN_PASSPHRASE) return `✓ Long enough · ${passphraseStrength(passphrase).label}`;
  const missing = MIN_PASSPHRASE - passphrase.length;
  return `${missing} more ${missing === 1 ? "character" : "characters"} to go`;
}

export const MATCH_TEXT: Record<Match, string> = {
  ok: "✓ Passphrases match",
  bad: "✗ Doesn't match the passphrase above",
  typing: "Keep typing…",
  none: "",
};

/** Checks before creating a key, in order; the first failure's sentence, else null. */
export function creationError(passphrase: string, confirmation: string, acknowledged: boolean): string | null {
  if (passphrase.length < MIN_PASSPHRASE) return `Use at least ${MIN_PASSPHRASE} characters.`;
  if (passphrase !== confirmation) return "The two passphrases don't match.";
  if (!acknowledged) return "Please tick the box to confirm you understand it can't be reset.";
  return null;
}
