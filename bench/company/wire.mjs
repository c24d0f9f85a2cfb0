// What the company bench's processes share: the client, a clock every process reads
// alike, and small figures helpers.
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

// KIVO_BENCH_ROOT: another checkout whose backend the bench runs (an older one, to compare).
export const root = process.env.KIVO_BENCH_ROOT ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const req = createRequire(path.join(root, "backend", "package.json"));
const WebSocket = req("ws");
const { ConvexClient } = req("convex/browser");

/**
 * A member's client, connecting from an address of its own on the loopback network
 * (127.0.0.0/8), as people of a company each come from their own machine: the
 * backend bounds sign-ins per source address.
 */
export function client(url, member = 0) {
  const localAddress = `127.${1 + Math.floor(member / 62500)}.${Math.floor(member / 250) % 250}.${1 + (member % 250)}`;
  class FromOwnAddress extends WebSocket {
    constructor(address, protocols, options) {
      super(address, protocols, { ...options, localAddress });
    }
  }
  return new ConvexClient(url, { webSocketConstructor: FromOwnAddress, unsavedChangesWarning: false });
}
export const b64 = (bytes) => Buffer.from(bytes).toString("base64");
/** Milliseconds on a clock all processes of the machine share. */
export const clock = () => performance.timeOrigin + performance.now();
export const pct = (xs, p) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))] : NaN);
