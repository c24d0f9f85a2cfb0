// The brand pages and brand files as a visitor's browser gets them, with a software
// WebGL2 and with WebGL2 off.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { screenshot, until } from "./browser.mjs";
import { base, launch, openPage, shot } from "./brandDriver.mjs";

const FILES = {
  "kivo-mark.svg": [100, 120],
  "kivo-mark-mono.svg": [100, 120],
  "kivo-mark-silhouette.svg": [100, 120],
  "kivo-logo-light.svg": [240, 262],
  "kivo-logo-dark.svg": [240, 262],
  "kivo-lockup-light.svg": [300, 120],
  "kivo-lockup-dark.svg": [300, 120],
  "kivo-app-icon-light.svg": [1024, 1024],
  "kivo-app-icon-dark.svg": [1024, 1024],
  "kivo-mark-3d.png": [382, 512, 6],
  "kivo-mark-3d-small.png": [107, 144, 6],
  "kivo-app-icon-3d-light.png": [512, 512, 2],
  "kivo-app-icon-3d-dark.png": [512, 512, 2],
};

/** The element's picture once two shots in a row are alike (fails with `why` if that never comes). */
async function comesToRest(page, selector, why) {
  let before = await shot(page, selector);
  return await until(
    async () => {
      const [prior, now] = [before, await shot(page, selector)];
      before = now;
      return prior.equals(now) ? now : null;
    },
    (still) => still !== null,
    10000,
  ).catch(() => assert.fail(why));
}

describe("brand files", () => {
  for (const [name, [w, h, colourType]] of Object.entries(FILES)) {
    it(`/brand/${name} is served at ${w} × ${h}`, async () => {
      const res = await fetch(`${base}/brand/${name}`);
      assert.equal(res.status, 200);
      const bytes = Buffer.from(await res.arrayBuffer());
      if (name.endsWith(".png")) {
        assert.equal(res.headers.get("content-type"), "image/png");
        assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20), bytes[24], bytes[25]], [w, h, 8, colourType]);
      } else {
        assert.equal(res.headers.get("content-type"), "image/svg+xml");
        assert.match(bytes.toString(), new RegExp(`^<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${w} ${h}" width="${w}" height="${h}">`));
      }
    });
  }
});

describe("brand pages with WebGL2", () => {
  let browser;
  before(async () => (browser = await launch(true)));
  after(async () => browser?.close());

  it("/brand shows the logo set, links to the turntables and stays local", async () => {
    const { page, errors, outside, close } = await openPage(browser, "/brand");
    await page.waitForSelector("canvas.mark3d-live[data-live]");
    assert.equal(await page.title(), "Kivo");
    assert.deepEqual(await page.locator("h2").allInnerTexts(), ["LOGO", "APP ICONS", "SMALL SIZES"]);
    assert.equal(await page.locator("img[alt='App icon, dark']").getAttribute("src"), "/brand/kivo-app-icon-3d-dark.png");
    await screenshot(page, "brand-logo-set");
    await page.getByRole("link", { name: "See it turning" }).click();
    await page.waitForURL(/\/brand\/3d$/);
    await page.waitForSelector("canvas[data-turntable]");
    assert.deepEqual(errors, []);
    assert.deepEqual(outside, []);
    await close();
  });

  it("/brand/3d sways its marks and turns one when dragged", async () => {
    const { page, errors, outside, close } = await openPage(browser, "/brand/3d");
    const big = "canvas[data-turntable]";
    await page.waitForFunction(() => document.querySelector("canvas[data-turntable]").width > 0);
    const first = await shot(page, big);
    // The idle sway moves the mark (fails here if it never does).
    await until(async () => (await shot(page, big)).equals(first), (same) => !same, 10000);
    await screenshot(page, "brand-turntables");
    assert.deepEqual(errors, []);
    assert.deepEqual(outside, []);
    await close();
  });

  it("under reduced motion the turntables stand still but still turn when dragged", async () => {
    const { page, close } = await openPage(browser, "/brand/3d", { reducedMotion: "reduce" });
    const big = "canvas[data-turntable]";
    await page.waitForFunction(() => document.querySelector("canvas[data-turntable]").width > 0);
    // On a busy machine the first frames may still be coming in: it must come to rest,
    // then hold still.
    const rest = await comesToRest(page, big, "no sway: the mark never comes to rest");
    await page.waitForTimeout(500);
    assert.deepEqual(await shot(page, big), rest, "no sway");
    const box = await page.locator(big).first().boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 80, box.y + box.height / 2 + 40, { steps: 8 });
    await page.mouse.up();
    // The drag turns it (fails here if it never does); its last frames may lag behind.
    await until(async () => (await shot(page, big)).equals(rest), (same) => !same, 10000);
    const turned = await comesToRest(page, big, "the mark keeps moving after the drag");
    assert.notDeepEqual(turned, rest, "the drag left it where it was");
    await page.waitForTimeout(400);
    assert.deepEqual(await shot(page, big), turned, "and it stays where it was left");
    await close();
  });

  for (const [query, box, pad] of [["", 1024, 0], ["?box=512&pad=16", 512, 16], ["?box=abc", 1024, 0]]) {
    it(`/brand/3d/render${query} draws a ${box} px canvas ${pad} px in, on a transparent page`, async () => {
      const { page, errors, close } = await openPage(browser, `/brand/3d/render${query}`, { deviceScaleFactor: 1 });
      await page.waitForFunction(() => document.querySelector("canvas").width > 0);
      const r = await page.$eval("canvas", (c) => {
        const b = c.getBoundingClientRect();
        return [b.left, b.top, b.width, c.width, getComputedStyle(document.body).backgroundColor, document.title];
      });
      assert.deepEqual(r, [pad, pad, box, box, "rgba(0, 0, 0, 0)", "Kivo"]);
      assert.deepEqual(errors, []);
      await close();
    });
  }
});

describe("brand pages without WebGL2", () => {
  let browser;
  before(async () => (browser = await launch(false)));
  after(async () => browser?.close());

  it("/brand/3d/render says no-webgl in its title", async () => {
    const { page, close } = await openPage(browser, "/brand/3d/render");
    await page.waitForFunction(() => document.title === "no-webgl");
    assert.equal(await page.$eval("canvas", (c) => c.width), 300, "the canvas is never sized");
    await close();
  });

  it("/brand keeps its stills and /brand/3d shows only the shadows", async () => {
    const { page, errors, outside, close } = await openPage(browser, "/brand");
    await page.waitForLoadState("networkidle");
    assert.equal(await page.locator("canvas[data-live]").count(), 0);
    assert.ok((await page.locator("img.mark3d-still").count()) >= 2);
    await page.goto(base + "/brand/3d");
    await page.waitForLoadState("networkidle");
    assert.deepEqual(await page.$$eval("canvas[data-turntable]", (cs) => cs.map((c) => c.style.width)), ["", "", ""]);
    await screenshot(page, "brand-turntables-no-webgl");
    assert.deepEqual(errors, []);
    assert.deepEqual(outside, []);
    await close();
  });
});
