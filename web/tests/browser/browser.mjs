// Shared helpers for browser tests: Debian's Chromium driven by playwright-core.
import { after } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_PATH, QUIET_FLAGS, SOFT_GL_FLAGS } from "../../tools/chromium.mjs";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

export const APP_URL = process.env.KIVO_TEST_APP_URL;
export const BACKEND_URL = process.env.KIVO_TEST_BACKEND_URL;
export const SCREENSHOT_DIR = join(dirname(fileURLToPath(import.meta.url)), "../../test-results/screens");

// Each browser gets its own empty profile, removed when it closes.
export async function launchBrowser({ webgl = false, args = [] } = {}) {
  if (!APP_URL) throw new Error("KIVO_TEST_APP_URL is not set: run browser tests through tests/browser/run.mjs");
  const profile = mkdtempSync(join(tmpdir(), "kivo-chromium-"));
  const gpuFlags = webgl ? SOFT_GL_FLAGS : ["--disable-gpu"];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [...QUIET_FLAGS, ...gpuFlags, ...args],
    viewport: { width: 1280, height: 820 },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// Collects console errors and uncaught page errors so a test can assert there were none.
export function watchErrors(page) {
  const errors = [];
  page.on("console", (msg) => { if (msg.type() === "error") errors.push(`console: ${msg.text()}`); });
  page.on("pageerror", (err) => errors.push(`pageerror: ${err.message}`));
  return errors;
}

/**
 * The errors less Chromium's note that it blocked a stay-prompt: leaving a page while
 * a read mark or heartbeat is on its way makes the backend client ask to stay, and
 * without a gesture Chromium says it did not show that prompt. Not a fault of the page.
 */
export const realErrors = (errors) => errors.filter((e) => !e.includes("'beforeunload' confirmation panel"));

/**
 * Resolves once what the last change set moving has come to rest: after the next frame
 * has started the change's transitions, every animation with an end has run out
 * (endless ones, such as a loader's, keep running).
 */
export async function settled(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity),
  );
}

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const path = join(SCREENSHOT_DIR, `${name}.png`);
  await page.screenshot({ path, fullPage: false });
  return path;
}

/** The backend's data folder: the `--data` of the process serving BACKEND_URL. */
function backendDataDir() {
  if (process.env.KIVO_TEST_BACKEND_DATA) return process.env.KIVO_TEST_BACKEND_DATA;
  const port = new URL(BACKEND_URL).port;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    let args;
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    const at = args.indexOf("--port");
    if (at !== -1 && args[at + 1] === port && args.includes("--data")) {
      const dir = args[args.indexOf("--data") + 1];
      return dir.startsWith("/") ? dir : join(readlinkSync(`/proc/${pid}/cwd`), dir);
    }
  }
  throw new Error(`no backend process found for ${BACKEND_URL}`);
}

function filesUnder(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? filesUnder(full) : [full];
  });
}

/** Every byte the backend serving BACKEND_URL has stored, for scans of what it holds. */
export function storedBytes() {
  return Buffer.concat(filesUnder(backendDataDir()).map((f) => readFileSync(f)));
}

// Browsers opened by `openPerson`, closed once the test file is done.
const opened = [];
after(async () => {
  for (const context of opened.splice(0)) await context.close();
});

/** A fresh browser with one page, as one person at their own screen. */
export async function openPerson(options = {}) {
  const context = await launchBrowser(options);
  opened.push(context);
  const page = await context.newPage();
  return { context, page, errors: watchErrors(page) };
}

/** Asks `get` until its answer passes `ok`; gives that answer, or fails with the last one. */
export async function until(get, ok, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await get();
    if (ok(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`not reached in ${timeoutMs} ms: ${JSON.stringify(last)}`);
}
