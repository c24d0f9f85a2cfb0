// Starts the real backend process for tests: a free loopback port, a temporary
// data folder (removed on stop unless one was given), resolved once it is ready.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const MAIN = path.resolve(here, "..", "dist", "main.js");

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * @param {{ dataDir?: string, functionsDir?: string, port?: number, timeoutMs?: number, allowOrigins?: string[], env?: Record<string, string>, prefix?: string[] }} [options]
 *   `prefix` runs the process under another command (for example `taskset -c 0,1`).
 * @returns {Promise<{ url: string, siteUrl: string, port: number, dataDir: string, pid: number, output: () => string, stop: () => Promise<void>, kill: () => Promise<void> }>}
 */
export async function startBackend(options = {}) {
  const ownData = !options.dataDir;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), "kivo-backend-"));
  const port = options.port ?? (await freePort());
  const args = [MAIN, "--port", String(port), "--data", dataDir];
  if (options.functionsDir) args.push("--functions", options.functionsDir);
  for (const origin of options.allowOrigins ?? []) args.push("--allow-origin", origin);
  const [command, ...rest] = [...(options.prefix ?? []), process.execPath, ...args];
  const child = spawn(command, rest, { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...options.env } });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const url = `http://127.0.0.1:${port}`;
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`backend did not start within ${options.timeoutMs ?? 30000} ms:\n${output}`)), options.timeoutMs ?? 30000);
    const onData = () => {
      if (output.includes(`kivo backend listening on ${url}`)) {
        clearTimeout(timer);
        child.stdout.off("data", onData);
        resolve();
      }
    };
    child.stdout.on("data", onData);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`backend exited (${code ?? signal}) before it was ready:\n${output}`));
    });
  });
  let done = false;
  const finish = async (signal) => {
    if (!done) {
      done = true;
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      await exited;
      if (ownData) rmSync(dataDir, { recursive: true, force: true });
    }
  };
  return {
    url,
    siteUrl: `${url}/http`,
    port,
    dataDir,
    pid: child.pid,
    output: () => output,
    exited,
    /** Graceful stop (SIGTERM). */
    stop: () => finish("SIGTERM"),
    /** Abrupt stop (SIGKILL), as a crash would. */
    kill: () => finish("SIGKILL"),
  };
}
