import { MAX_EMAIL, MAX_NAME, MIN_PASSWORD } from "../shared/limits";

// Account rules of the password provider. Its errors travel as plain messages,
// which the sign-in page maps to its sentences.

const MAX_PASSWORD = 256;

export function checkPassword(password: string): void {
  if (typeof password !== "string" || password.length < MIN_PASSWORD) {
    throw new Error(`Password too short: use at least ${MIN_PASSWORD} characters.`);
  }
  if (password.length > MAX_PASSWORD) throw new Error(`Password length: keep it under ${MAX_PASSWORD} characters.`);
}

/** Addresses are compared trimmed and lower-cased, so one person gets one account. */
export function accountProfile(params: Record<string, unknown>): { email: string; name?: string } {
  const email = typeof params.email === "string" ? params.email.trim().toLowerCase() : "";
  if (email === "" || email.length > MAX_EMAIL || !/^[^\s@]+@[^\s@]+$/.test(email)) {
    throw new Error("Enter a valid email address.");
  }
  if (params.flow !== "signUp") return { email };
  const name = typeof params.name === "string" ? params.name.trim() : "";
  if (name === "") throw new Error("Enter your name.");
  return { email, name: name.slice(0, MAX_NAME) };
}
