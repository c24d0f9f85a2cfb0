// One browser-test worker: a backend runtime with a data folder of its own, and a server of the
// shared export that answers on its own port with that backend's address swapped in. Files run
// on it one after another, as they did on the single backend before.
import { spawn } from "node:child_process";
import { startStaticServer } from "../../tools/serve-static.mjs";
import { startBackend, freePort } from "../../../backend/testing/startBackend.mjs";

export async function startWorker(exportDir, standInBackend, emojiUrl) {
  // The backend answers browsers only from origins it knows: the one this worker serves from.
  const appPort = await freePort();
  const appUrl = `http://127.0.0.1:${appPort}`;
  const backend = await startBackend({ allowOrigins: [appUrl] });
  const server = await startStaticServer(exportDir, appPort, { replace: [[standInBackend, backend.url]] });
  const env = {
    ...process.env,
    KIVO_TEST_APP_URL: appUrl,
    KIVO_TEST_BACKEND_URL: backend.url,
    KIVO_TEST_BACKEND_DATA: backend.dataDir,
    KIVO_TEST_EMOJI_URL: emojiUrl,
  };
  return {
    env,
    stop: async () => {
      server.close();
      await backend.stop();
    },
  };
}

/** Runs one test file on the worker; resolves with its exit code, output and duration. */
export function runFile(worker, file) {
  const started = Date.now();
  const child = spawn(process.execPath, ["--test", "--test-reporter=spec", file], {
    env: worker.env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  return new Promise((resolve) => {
    child.on("close", (code) => resolve({ file, code: code ?? 1, output, ms: Date.now() - started }));
  });
}
