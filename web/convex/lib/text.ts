import { MAX_EMAIL, MAX_NAME } from "../shared/limits";
import { CODE_LENGTH } from "../shared/inviteCodes";
import { fail } from "./access";

// Rules for the texts people type into accounts and companies.

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

function checked(raw: string, what: string, max: number): string {
  const text = raw.trim();
  if (CONTROL.test(text)) fail("badText", `The ${what} can't contain control characters.`);
  if (text.length > max) fail("tooLong", `Keep the ${what} to ${max} characters or fewer.`);
  return text;
}

/** A required name: trimmed, not empty, at most MAX_NAME characters. */
export function requiredName(raw: string, what: string, emptyMessage: string): string {
  const text = checked(raw, what, MAX_NAME);
  if (text === "") fail("empty", emptyMessage);
  return text;
}

/** An optional text: trimmed, at most `max` characters; empty means none. */
export function optionalText(raw: string | undefined, what: string, max: number): string | undefined {
  if (raw === undefined) return undefined;
  const text = checked(raw, what, max);
  return text === "" ? undefined : text;
}

/** An optional department: trimmed; empty means none. */
export function optionalDept(raw: string | undefined): string | undefined {
  return optionalText(raw, "department", MAX_NAME);
}

/** A tile's text (companies, spaces): the initials of the first two words, or one letter. */
export function companyMark(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const initials = words.slice(0, 2).map((w) => Array.from(w)[0] ?? "");
  return initials.join("").toUpperCase() || "?";
}

/** The handle people mention: the first word of the name, folded to [a-z0-9_]. */
export function handleBase(name: string): string {
  const first = name.trim().split(/\s+/)[0] ?? "";
  const folded = first
    .normalize("NFKD")
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, "")
    .slice(0, 20);
  return folded || "member";
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** An invitation address: trimmed, lower-cased, plausibly an e-mail address. */
export function inviteEmail(raw: string): string {
  const text = raw.trim().toLowerCase();
  if (text.length > MAX_EMAIL || !EMAIL.test(text)) fail("badEmail", "That doesn't look like an e-mail address.");
  return text;
}

// Codes avoid letters and digits that read alike (I/1, O/0). 32 symbols, so a
// random byte maps onto them without bias; 16 symbols carry 80 random bits.
const CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

export function newInviteCode(): string {
  const bytes = new Uint8Array(CODE_LENGTH);
  crypto.getRandomValues(bytes);
  let code = "";
  for (const byte of bytes) code += CODE_ALPHABET[byte & 31];
  return code;
}
