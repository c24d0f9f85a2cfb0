// Shared pieces of the backend tests: the fixture functions, clients and polling.
import path from "node:path";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";
import { ConvexClient, ConvexHttpClient } from "convex/browser";

export const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures", "convex");

export function client(url) {
  return new ConvexClient(url, { webSocketConstructor: WebSocket, unsavedChangesWarning: false });
}

export function httpClient(url) {
  return new ConvexHttpClient(url);
}

/** Resolves with the first value of `get()` that `ok` accepts, polling every 10 ms. */
export async function until(get, ok, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await get();
    if (ok(last)) return last;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`condition not met within ${timeoutMs} ms; last value: ${JSON.stringify(last)}`);
}

/** Collects the values a live query pushes. */
export function watch(c, name, args) {
  const values = [];
  const unsubscribe = c.onUpdate(name, args, (v) => values.push(v));
  return { values, unsubscribe, latest: () => values[values.length - 1] };
}

export async function signUp(c, email, password = "correct horse 1") {
  const { tokens } = await c.action("auth:signIn", { provider: "password", params: { email, password, flow: "signUp", name: email } });
  return tokens;
}

/** The part of a failure message that `errorText` shows: after the last "Error:" on the first line. */
export function errorText(e) {
  const first = String(e?.message ?? e).split("\n")[0];
  const at = first.lastIndexOf("Error:");
  return at < 0 ? first : first.slice(at + "Error:".length).trim();
}
