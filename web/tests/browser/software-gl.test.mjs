// On a software renderer (headless Chromium draws WebGL with SwiftShader, a real CPU
// renderer) the animated WebGL users hold still and let their contexts go, so a page left
// open asks for no frames; on a "GPU" the mark sways, and stops while the page is hidden.
// Without WebGL at all (the desktop window turns it off when no GPU is usable) the pages
// show the still mark and ask for no frames either.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../../tools/mark3d-harness.mjs";
import { screenshot } from "./browser.mjs";
import { base } from "./brandDriver.mjs";

// Counts every animation frame the page asks for, and lets the test hide and show it.
const COUNTER = `(() => {
  window.__frames = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => { window.__frames++; return request(cb); };
  let state = "visible";
  Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get: () => state });
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => state === "hidden" });
  window.__show = (next) => { state = next; document.dispatchEvent(new Event("visibilitychange")); };
})();`;

async function open(browser, path) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  await context.addInitScript(COUNTER);
  const page = await context.newPage();
  page.setDefaultTimeout(120_000);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(base + path);
  return { page, errors, close: () => context.close() };
}

/** Animation frames the page asks for in `ms`. */
async function framesIn(page, ms) {
  const start = await page.evaluate(() => window.__frames);
  await page.waitForTimeout(ms);
  return (await page.evaluate(() => window.__frames)) - start;
}

const markState = (page) =>
  page.$eval(".mark3d", (span) => {
    const canvas = span.querySelector("canvas");
    // A canvas that once had a context hands back the same one, lost or not.
    const gl = canvas.getContext("webgl2");
    return {
      live: canvas.hasAttribute("data-live"),
      canvas: getComputedStyle(canvas).visibility,
      lost: gl ? gl.isContextLost() : null,
      still: getComputedStyle(span.querySelector("img.mark3d-still")).visibility,
    };
  });

describe("WebGL users on a software renderer", () => {
  let browser;
  before(async () => (browser = await launchChromium({ webgl: true, software: true })));
  after(async () => browser?.close());

  it("the sign-in page's mark draws once, lets its context go and asks for no frames", async () => {
    const { page, errors, close } = await open(browser, "/signin");
    await page.waitForSelector(".mark3d canvas", { state: "attached" });
    await page.waitForFunction(() => document.querySelector(".mark3d canvas").getContext("webgl2")?.isContextLost());
    assert.deepEqual(await markState(page), { live: false, canvas: "hidden", lost: true, still: "visible" });
    assert.equal(await framesIn(page, 1500), 0);
    await screenshot(page, "signin-software-gl");
    assert.deepEqual(errors, []);
    await close();
  });

  it("the turntables rest and turn only when dragged; the render page draws once", async () => {
    const turntables = await open(browser, "/brand/3d");
    const { page } = turntables;
    await page.waitForFunction(() => [...document.querySelectorAll("canvas[data-turntable]")].every((c) => c.width > 0));
    await page.waitForTimeout(300);
    assert.equal(await framesIn(page, 1500), 0);
    const canvas = page.locator("canvas[data-turntable]").first();
    const before = await canvas.screenshot();
    const box = await canvas.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 120, box.y + box.height / 2, { steps: 6 });
    await page.mouse.up();
    await page.waitForTimeout(300);
    assert.notDeepEqual(await canvas.screenshot(), before, "a drag turns the mark");
    assert.equal(await framesIn(page, 1000), 0, "and then it rests again");
    assert.deepEqual(turntables.errors, []);
    await turntables.close();

    const render = await open(browser, "/brand/3d/render?box=256");
    await render.page.waitForFunction(() => document.querySelector("canvas")?.width === 256);
    await render.page.waitForTimeout(300);
    assert.equal(await framesIn(render.page, 1000), 0);
    const picture = await render.page.locator("canvas").screenshot();
    assert.ok(picture.length > 2000, "the one frame stays on the canvas");
    assert.deepEqual(render.errors, []);
    await render.close();
  });

  it("the landing page's water stands in flat and, after the intro, nothing asks for frames", async () => {
    const { page, errors, close } = await open(browser, "/landing");
    await page.waitForFunction(() => document.querySelector("[data-stage]")?.dataset.stage === "done", null, { timeout: 120_000 });
    const lost = await page.$$eval("canvas", (cs) =>
      cs.filter((c) => c.getContext("webgl2")?.isContextLost() && getComputedStyle(c).visibility === "hidden").length,
    );
    assert.ok(lost >= 3, `the three water surfaces let their contexts go and hide (${lost} did)`);
    assert.equal(await page.locator("[data-opening] [data-water-text]").getAttribute("class").then((c) => /lockupDry/.test(c)), true);
    await page.waitForTimeout(500);
    assert.equal(await framesIn(page, 1500), 0);
    assert.deepEqual(errors, []);
    await close();
  });
});

describe("Pages without WebGL", () => {
  let browser;
  before(async () => (browser = await launchChromium({ webgl: false })));
  after(async () => browser?.close());

  it("the sign-in page shows the still mark and asks for no frames", async () => {
    const { page, errors, close } = await open(browser, "/signin");
    await page.waitForSelector(".mark3d img.mark3d-still");
    await page.waitForFunction(() => document.querySelector(".mark3d img.mark3d-still").complete);
    await page.waitForTimeout(500);
    assert.deepEqual(await markState(page), { live: false, canvas: "visible", lost: null, still: "visible" });
    const still = await page.$eval(".mark3d img.mark3d-still", (img) => ({
      natural: [img.naturalWidth, img.naturalHeight],
      shown: [img.getBoundingClientRect().width, img.getBoundingClientRect().height],
    }));
    // A small mark takes the small still, sharp at twice its shown size.
    assert.deepEqual(still.natural, [107, 144], "the small still picture of the standard pose loaded");
    assert.ok(still.shown[0] > 0 && still.shown[1] > 0);
    assert.ok(still.natural[1] >= 2 * still.shown[1], `a still of ${still.natural[1]} px for ${still.shown[1]} px shown`);
    assert.equal(await framesIn(page, 1500), 0);
    await screenshot(page, "signin-no-webgl");
    assert.deepEqual(errors, []);
    await close();
  });
});

describe("WebGL users on a GPU", () => {
  let browser;
  before(async () => (browser = await launchChromium({ webgl: true })));
  after(async () => browser?.close());

  it("the mark sways while the page is shown and asks for no frames while it is hidden", async () => {
    const { page, errors, close } = await open(browser, "/signin");
    await page.waitForSelector(".mark3d canvas[data-live]");
    assert.deepEqual(await markState(page), { live: true, canvas: "visible", lost: false, still: "hidden" });
    assert.ok((await framesIn(page, 1000)) >= 10, "it sways");
    await page.evaluate(() => window.__show("hidden"));
    await page.waitForTimeout(100);
    assert.equal(await framesIn(page, 1000), 0);
    await page.evaluate(() => window.__show("visible"));
    assert.ok((await framesIn(page, 1000)) >= 10, "it sways again");
    assert.deepEqual(errors, []);
    await close();
  });
});
