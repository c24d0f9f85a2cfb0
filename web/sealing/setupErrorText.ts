// What the passphrase screen says when setting up or unlocking fails: chosen by the
// sealing error's code, so that a message can change without changing the screen.
import { errorText } from "@/frame/errorText";
import { SEALING_SENTENCES, SealingError, type SealingCode } from "./errors";

/** Where the screen says more than the plain sentence. */
const SETUP_WORDS: Partial<Record<SealingCode, string>> = {
  WrongPassphrase: "That passphrase doesn't match. Check for typos — it's case-sensitive.",
};

export function setupErrorText(error: unknown): string {
  if (SealingError.is(error)) return SETUP_WORDS[error.code] ?? SEALING_SENTENCES[error.code];
  return errorText(error, "Something went wrong. Try again.");
}
