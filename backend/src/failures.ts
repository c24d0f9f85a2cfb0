// Failures the server goes on after (a full disk, a failed commit): each is logged in
// one line, and its stack only the first time its kind is seen, so that a failure
// that repeats every few milliseconds cannot flood the log.

const seen = new Set<string>();
const MAX_KINDS = 1000;

import { fieldOf } from "./runtime/fields.js";

/** What was thrown as text: its message when it has one. */
export function thrownText(e: unknown): string {
  const message = fieldOf(e, "message");
  return typeof message === "string" ? message : String(e);
}

/** What was thrown as text: its stack when it has one. */
export function thrownStack(e: unknown): string {
  const stack = fieldOf(e, "stack");
  return typeof stack === "string" ? stack : String(e);
}

/** Whether `e` says the disk (or the user's quota on it) is full. */
export function isDiskFull(e: unknown): boolean {
  const code = fieldOf(e, "code");
  return code === "ENOSPC" || code === "EDQUOT" || code === "SQLITE_FULL";
}

export function logFailure(log: (line: string) => void, what: string, e: unknown) {
  const message = thrownText(e).split("\n")[0].slice(0, 300);
  const code = fieldOf(e, "code") ?? fieldOf(e, "name") ?? "";
  const kind = `${what}|${typeof code === "string" || typeof code === "number" ? code : ""}|${message}`;
  if (seen.has(kind) || seen.size >= MAX_KINDS) return log(`${what}: ${message}`);
  seen.add(kind);
  const stack = fieldOf(e, "stack");
  log(`${what}: ${typeof stack === "string" ? stack : message}`);
}
