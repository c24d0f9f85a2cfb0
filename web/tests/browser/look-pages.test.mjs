// The loading screen as the five gated pages pre-render it, in the export served
// the way the desktop host serves it: head (fonts, stylesheets, icons, still preload),
// light and dark, reduced motion and the breakpoint. The browser runs the pages with
// scripts off: that is the screen shown before scripts take over (with scripts and no
// backend the gate moves on to sign-in); the caption timer has its own unit test.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium } from "../../tools/mark3d-harness.mjs";
import { APP_URL, BACKEND_URL } from "./browser.mjs";

const SHOTS = process.env.KIVO_SHOTS ?? join(tmpdir(), "kivo-look-shots");
mkdirSync(SHOTS, { recursive: true });
const GATED = ["/", "/s", "/info", "/notes", "/reminders"];

// The export the browser run already built and serves; with scripts off the pages
// never reach its backend.
const base = APP_URL;
const backend = BACKEND_URL;
let browser;

before(async () => {
  browser = await launchChromium({ webgl: false });
});

after(async () => {
  await browser?.close();
});

async function open(path, options = {}) {
  const context = await browser.newContext({ viewport: { width: 480, height: 420 }, javaScriptEnabled: false, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => {
    if (m.type() !== "error") return;
    // The backend client keeps trying to reach its (absent) backend; those failures
    // are expected here and say nothing about the look.
    const where = `${m.text()} ${m.location().url}`;
    if (where.includes(backend.replace("http://", "")) || /ERR_CONNECTION_REFUSED/.test(m.text())) return;
    errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(base + path);
  return { page, errors, close: () => context.close() };
}

const style = (page, selector, prop) =>
  page.$eval(selector, (el, p) => getComputedStyle(el).getPropertyValue(p).trim(), prop);

describe("pre-rendered head and body", () => {
  for (const path of GATED) {
    it(`${path} pre-renders the loading screen with the first caption and its preloads`, async () => {
      const html = await (await fetch(base + path)).text();
      const head = html.slice(0, html.indexOf("</head>"));
      const fonts = [...head.matchAll(/<link rel="preload" href="([^"]+)" as="font" crossorigin="" type="font\/woff2"\/>/g)].map((m) => m[1]);
      assert.equal(fonts.length, 6);
      for (const font of fonts) assert.equal((await fetch(base + font)).headers.get("content-type"), "font/woff2");
      assert.match(head, /<link rel="preload" href="\/brand\/kivo-mark-3d-small.png" as="image"\/>/);
      for (const icon of ['href="/favicon.ico" sizes="48x48" type="image/x-icon"', 'href="/icon.png" sizes="512x512" type="image/png"', 'rel="apple-touch-icon" href="/apple-icon.png" sizes="180x180" type="image/png"'])
        assert.ok(head.includes(icon), icon);
      assert.match(html, /<body class="font-var-hanken font-var-newsreader font-var-plex-mono font-var-brand">/);
      assert.match(html, /<main class="grid min-h-dvh place-items-center" aria-busy="true"><div class="loader" role="status" aria-live="polite">/);
      assert.match(html, /<p class="loader-text">Unlocking your conversations<\/p>/);
    });
  }

  it("serves the icons and the still at their sizes", async () => {
    const png = async (p) => Buffer.from(await (await fetch(base + p)).arrayBuffer());
    const dims = (b) => [b.readUInt32BE(16), b.readUInt32BE(20), b[25]]; // width, height, colour type
    assert.deepEqual(dims(await png("/brand/kivo-mark-3d.png")), [382, 512, 6]);
    assert.deepEqual(dims(await png("/brand/kivo-mark-3d-small.png")), [107, 144, 6]);
    assert.deepEqual(dims(await png("/icon.png")), [512, 512, 6]);
    assert.deepEqual(dims(await png("/apple-icon.png")), [180, 180, 2]);
    const ico = await png("/favicon.ico");
    assert.deepEqual([ico.readUInt16LE(4), ico[6], ico[22], ico[38]], [3, 16, 32, 48]);
  });
});

describe("loading screen in the browser", () => {
  for (const scheme of ["light", "dark"]) {
    it(`plays the scene in ${scheme}`, async () => {
      const { page, errors, close } = await open("/notes", { colorScheme: scheme });
      await page.evaluate(() => document.fonts.ready);
      assert.equal(await style(page, "body", "background-color"), scheme === "light" ? "rgb(255, 255, 255)" : "rgb(14, 13, 22)");
      assert.equal(await style(page, ".loader-text", "color"), scheme === "light" ? "rgb(69, 64, 94)" : "rgb(207, 203, 227)");
      assert.equal(await style(page, ".loader-kivo", "animation-name"), "loader-fall");
      assert.equal(await style(page, ".loader-kivo", "animation-iteration-count"), "infinite");
      assert.equal(await style(page, ".loader-stage", "--loop"), "2.4s");
      assert.ok(await page.evaluate(() => document.fonts.check("600 15.5px hanken")));
      assert.match(await style(page, "body", "font-family"), /^hanken, "hanken Fallback", ui-sans-serif/);
      const img = await page.$eval(".loader-kivo img", (i) => ({ w: i.offsetWidth, h: i.offsetHeight, n: i.naturalWidth }));
      assert.deepEqual(img, { w: 42, h: 56, n: 107 });
      // Mid-loop: the mark falls, rings and spray are out.
      await page.waitForTimeout(1050);
      await page.screenshot({ path: join(SHOTS, `loader-${scheme}.png`) });
      assert.deepEqual(errors, []);
      await close();
    });
  }

  it("switches scheme on a preference change without a reload", async () => {
    const { page, close } = await open("/", { colorScheme: "light" });
    const before = await page.evaluate(() => performance.timeOrigin);
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(await style(page, "body", "background-color"), "rgb(14, 13, 22)");
    assert.equal(await page.evaluate(() => performance.timeOrigin), before);
    await close();
  });

  it("holds still under reduced motion", async () => {
    const { page, errors, close } = await open("/reminders", { reducedMotion: "reduce", colorScheme: "dark" });
    assert.equal(await style(page, ".loader-kivo", "animation-name"), "none");
    assert.equal(await style(page, ".loader-kivo", "transform"), "matrix(1, 0, 0, 1, -21, 100)");
    for (const part of [".loader-ring", ".loader-splash", ".loader-bubble"]) {
      assert.equal(await style(page, part, "opacity"), "0", part);
      assert.equal(await style(page, part, "animation-name"), "none", part);
    }
    assert.equal(parseFloat(await style(page, ".loader-text", "animation-duration")), 0.00001);
    await page.screenshot({ path: join(SHOTS, "loader-reduced-dark.png") });
    assert.deepEqual(errors, []);
    await close();
  });

  it("applies the phone rules up to 767px and the wide ones from 768px", async () => {
    const { page, close } = await open("/s", { viewport: { width: 767, height: 400 } });
    const root = (p) => page.evaluate((name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim(), p);
    assert.deepEqual([await root("--rail"), await root("--gap"), await root("--grp")], ["14px", "8px", "14px"]);
    await page.setViewportSize({ width: 768, height: 400 });
    assert.deepEqual([await root("--rail"), await root("--gap"), await root("--grp")], ["22px", "10px", "16px"]);
    await close();
  });
});
