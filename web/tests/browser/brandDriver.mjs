// Shared by the brand and landing browser tests: a page in a fresh context of a
// Chromium with or without WebGL2, recording console errors and every request that
// leaves the page's own origin (these pages must stay entirely local).
import { launchChromium } from "../../tools/mark3d-harness.mjs";
import { APP_URL } from "./browser.mjs";

export const base = APP_URL;

export async function launch(webgl) {
  return launchChromium({ webgl });
}

/** Opens `path` in a new context; `options` go to the context (viewport, reducedMotion…). */
export async function openPage(browser, path, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, ...options });
  const page = await context.newPage();
  // A machine shared by parallel builds can take many seconds per page with software GL.
  page.setDefaultTimeout(120_000);
  const errors = [];
  const outside = [];
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => {
    if (new URL(r.url()).origin !== new URL(base).origin && !r.url().startsWith("data:")) outside.push(r.url());
  });
  page.on("websocket", (w) => outside.push(w.url()));
  await page.goto(base + path);
  return { page, errors, outside, close: () => context.close() };
}

/** The PNG bytes of an element's current picture. */
export async function shot(page, selector) {
  return page.locator(selector).first().screenshot();
}
