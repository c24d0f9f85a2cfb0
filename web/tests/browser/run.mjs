// Runs the browser tests against the real stack: starts the backend runtime on a
// free loopback port, builds the front end against it, serves the export, then
// runs every *.test.mjs here with node:test and tears everything down.
import { spawn } from "node:child_process";
import { readdirSync, rmSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startStaticServer } from "../../tools/serve-static.mjs";
import { startEmojiServer } from "./emojiServer.mjs";
import { nextBuild } from "../../tools/next-build.mjs";
import { startBackend, freePort } from "../../../backend/testing/startBackend.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const webDir = join(here, "../..");
// Per run, so that parallel runs never share a build folder.
const distDir = `out-browser-test-${process.pid}`;

// The backend answers browsers only from origins it knows: the one the export is served from.
const appPort = await freePort();
const appUrl = `http://127.0.0.1:${appPort}`;
const backend = await startBackend({ allowOrigins: [appUrl] });
// The build's animated-emoji service is a loopback stand-in serving our own files.
const emoji = await startEmojiServer();
let server;
let code = 1;
try {
  nextBuild({ NEXT_PUBLIC_CONVEX_URL: backend.url, NEXT_PUBLIC_EMOJI_ANIMATION_URL: emoji.url, KIVO_DIST_DIR: distDir });
  server = await startStaticServer(join(webDir, distDir), appPort);
  const only = process.argv.slice(2);
  const files = (only.length ? only : readdirSync(here).filter((f) => f.endsWith(".test.mjs"))).map((f) => join(here, f));
  const child = spawn(process.execPath, ["--test", "--test-concurrency=1", ...files], {
    stdio: "inherit",
    env: { ...process.env, KIVO_TEST_APP_URL: appUrl, KIVO_TEST_BACKEND_URL: backend.url, KIVO_TEST_EMOJI_URL: emoji.url },
  });
  code = await new Promise((resolve) => child.on("exit", (c) => resolve(c ?? 1)));
} finally {
  server?.close();
  emoji.close();
  await backend.stop();
  rmSync(join(webDir, distDir), { recursive: true, force: true });
}
process.exit(code);
