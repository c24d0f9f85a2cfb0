import { MAX_PASSWORD, MIN_PASSWORD } from "@/convex/shared/limits";
import { failureCode } from "@/frame/errorText";

export type Flow = "signIn" | "signUp";

// Control characters (C0, DEL, C1) and backslashes can turn a path into another
// site in some browsers ("/\host", "/\thost"), so only plain same-site paths pass.
const UNSAFE = /[\u0000-\u001f\u007f-\u009f\\]/;

/** Where to go after signing in: a same-site path from `next`, else "/". */
export function safeNext(next: string | null | undefined): string {
  if (!next || !next.startsWith("/") || next.startsWith("//") || UNSAFE.test(next)) return "/";
  return next;
}

const NETWORK = ["fetch failed", "failed to fetch", "networkerror", "load failed", "network request failed"];

export function isNetworkFailure(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  const message = error.message.toLowerCase();
  return NETWORK.some((text) => message.includes(text));
}

// What the form says for the codes of our own account rules.
const RULE_TEXT: Record<string, string> = {
  passwordTooShort: `Use a password of at least ${MIN_PASSWORD} characters.`,
  passwordTooLong: `Use a password of at most ${MAX_PASSWORD} characters.`,
};

/** The sentence under the form for a failed sign-in or sign-up. */
export function signInErrorText(error: unknown, flow: Flow): string {
  const fallback = flow === "signIn" ? "Could not sign you in." : "Could not create that account.";
  if (!(error instanceof Error)) return fallback;
  if (isNetworkFailure(error)) return "Couldn't reach Kivo — check your connection and try again.";
  const code = failureCode(error);
  if (code !== null) return Object.hasOwn(RULE_TEXT, code) ? RULE_TEXT[code] : fallback;
  // The password provider's own failures: an unknown address or a wrong password, and on
  // sign-up a taken address ("Account … already exists"); a deployment without its keys.
  const message = error.message;
  const accountProblem =
    message.includes("InvalidAccountId") || message.includes("InvalidSecret") || (flow === "signUp" && message.includes("already exists"));
  if (accountProblem) {
    return flow === "signIn" ? "That email and password do not match an account." : "There is already an account with that email.";
  }
  if (message.includes("Missing environment variable")) return "Sign-in is not configured yet on the server.";
  return fallback;
}
