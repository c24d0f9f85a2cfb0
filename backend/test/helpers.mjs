// Shared pieces of the backend tests: the fixture functions, clients and polling.
import path from "node:path";
import { mkdirSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "esbuild";
import WebSocket from "ws";
import { ConvexClient, ConvexHttpClient } from "convex/browser";

const here = path.dirname(fileURLToPath(import.meta.url));
export const FIXTURES = path.join(here, "fixtures", "convex");

/**
 * Bundles source files so that a test can import them, into a cache folder beside the
 * packages they import; returns the importable URL of an entry by its base name.
 */
export async function bundle(entryPoints, cacheName) {
  const out = path.join(here, "..", "node_modules", ".cache", cacheName);
  mkdirSync(out, { recursive: true });
  await build({
    entryPoints,
    outdir: out,
    bundle: true,
    platform: "node",
    format: "esm",
    packages: "external",
    outExtension: { ".js": ".mjs" },
    logLevel: "silent",
  });
  return (name) => pathToFileURL(path.join(out, `${name}.mjs`)).href;
}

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
