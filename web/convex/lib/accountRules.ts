import { MAX_EMAIL, MAX_NAME, MAX_PASSWORD, MIN_PASSWORD } from "../shared/limits";
import { fail } from "./access";

// Account rules of the password provider. Their failures carry a code, by which the
// sign-in page picks its sentence.

export function checkPassword(password: string): void {
  if (typeof password !== "string" || password.length < MIN_PASSWORD) {
    fail("passwordTooShort", `Password too short: use at least ${MIN_PASSWORD} characters.`);
  }
  if (password.length > MAX_PASSWORD) fail("passwordTooLong", `Password length: keep it under ${MAX_PASSWORD} characters.`);
}

/** Addresses are compared trimmed and lower-cased, so one person gets one account. */
export function accountProfile(params: Record<string, unknown>): { email: string; name?: string } {
  const email = typeof params.email === "string" ? params.email.trim().toLowerCase() : "";
  if (email === "" || email.length > MAX_EMAIL || !/^[^\s@]+@[^\s@]+$/.test(email)) {
    fail("badEmail", "Enter a valid email address.");
  }
  if (params.flow !== "signUp") return { email };
  const name = typeof params.name === "string" ? params.name.trim() : "";
  if (name === "") fail("noName", "Enter your name.");
  return { email, name: name.slice(0, MAX_NAME) };
}
