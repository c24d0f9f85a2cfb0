// What the company bench's processes share: the client, a clock every process reads
// alike, and small figures helpers.
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const req = createRequire(path.join(root, "backend", "package.json"));
const WebSocket = req("ws");
const { ConvexClient } = req("convex/browser");

export const client = (url) => new ConvexClient(url, { webSocketConstructor: WebSocket, unsavedChangesWarning: false });
export const b64 = (bytes) => Buffer.from(bytes).toString("base64");
/** Milliseconds on a clock all processes of the machine share. */
export const clock = () => performance.timeOrigin + performance.now();
export const pct = (xs, p) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))] : NaN);
