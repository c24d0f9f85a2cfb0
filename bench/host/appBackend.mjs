// The backend the embedded front end was built to talk to, for window benchmarks that run the
// real program: the page then measures as a user sees it (connected, its live queries answered)
// rather than retrying an address nobody listens on, whose reconnect timers and allocations
// come and go from one sample to the next.
import { existsSync, readFileSync } from "node:fs";
import net from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startBackend } from "../../backend/testing/startBackend.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
// Written by the export's build: the settings it was built with.
const EXPORT_RECORD = join(root, "web", "node_modules", ".kivo-export-out.json");

function exportBackendUrl() {
  if (!existsSync(EXPORT_RECORD)) return null;
  try {
    return JSON.parse(readFileSync(EXPORT_RECORD, "utf8")).inputs?.settings?.NEXT_PUBLIC_CONVEX_URL ?? null;
  } catch {
    return null;
  }
}

const portFree = (port, host) => new Promise((resolve) => {
  const probe = net.createServer();
  probe.once("error", () => resolve(false));
  probe.listen(port, host, () => probe.close(() => resolve(true)));
});

/**
 * Starts the real backend (empty data folder) where the export expects it, when that is a
 * loopback address with a free port. Returns what the page talks to and a stop function.
 */
export async function startAppBackend() {
  const url = exportBackendUrl();
  const address = url && new URL(url);
  if (!address || address.hostname !== "127.0.0.1") {
    return { note: `the export's backend ${url ?? "(unknown)"} is not ours to start: the page may be retrying it`, stop: async () => {} };
  }
  const port = Number(address.port || 80);
  if (!(await portFree(port, address.hostname))) {
    return { note: `something already listens on ${url}: the page talks to it`, stop: async () => {} };
  }
  const backend = await startBackend({ port, timeoutMs: 180000 });
  return { note: `the page talks to a fresh backend of ours on ${url}`, stop: () => backend.stop() };
}
