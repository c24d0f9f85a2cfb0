// The water simulation's real shaders on a software WebGL2, and its absence.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { bundle, launchChromium } from "../../tools/mark3d-harness.mjs";

// A 400 × 200 water canvas over a solid magenta scene; `probe` returns the RGB of
// a few points of the rendered canvas, read in the same task as the render.
const script = await bundle(`
  import { createWater } from "@/brand/water/createWater";
  const canvas = document.createElement("canvas");
  canvas.style.cssText = "display:block;width:400px;height:200px";
  document.body.appendChild(canvas);
  const scene = document.createElement("canvas");
  scene.width = 400; scene.height = 200;
  const g = scene.getContext("2d");
  g.fillStyle = "#ff00ff"; g.fillRect(0, 0, 400, 200);
  const water = createWater(canvas, { cells: 200, speed: 60, wetGain: 150, damping: 0.994 });
  window.water = water;
  if (water) water.setScene(scene);
  const copy = document.createElement("canvas");
  window.probe = (clear, points) => {
    water.render(clear);
    copy.width = canvas.width; copy.height = canvas.height;
    const c = copy.getContext("2d");
    c.drawImage(canvas, 0, 0);
    return points.map(([x, y]) => Array.from(c.getImageData(x, y, 1, 1).data.slice(0, 3)));
  };
  window.settle = (ms) => { for (let t = 0; t < ms; t += 50) water.update(50); };
`);

describe("water with WebGL2", () => {
  let browser, page;
  before(async () => {
    browser = await launchChromium({ webgl: true });
    page = await browser.newPage({ viewport: { width: 500, height: 300 }, deviceScaleFactor: 1 });
    await page.setContent("<!doctype html><body style='margin:0'></body>");
    await page.addScriptTag({ content: script });
  });
  after(async () => browser?.close());

  it("makes a surface", async () => {
    assert.equal(await page.evaluate(() => window.water !== null), true);
  });

  it("hides the scene under near-white dry water and shows it all when clear", async () => {
    const [dry] = await page.evaluate(() => window.probe(0, [[200, 100]]));
    assert.deepEqual(dry, [252, 254, 255]);
    const [clear] = await page.evaluate(() => window.probe(1, [[200, 100]]));
    assert.deepEqual(clear, [255, 0, 255]);
  });

  it("reveals the scene where a splash's ring has passed, and keeps it revealed once calm", async () => {
    const points = [[100, 100], [160, 100], [360, 30]];
    const before = await page.evaluate((p) => window.probe(0, p), points);
    await page.evaluate(() => {
      window.water.addRipple(100, 100, 40, -0.45);
      window.settle(1000);
    });
    const moving = await page.evaluate((p) => window.probe(0, p), points);
    assert.notDeepEqual(moving, before, "the splash changes the picture");
    const [, , farSoon] = moving;
    assert.ok(farSoon[1] > 200, `a corner the ring has not reached yet stays white: ${farSoon}`);
    await page.evaluate(() => window.settle(20000));
    const [centre, near] = await page.evaluate((p) => window.probe(0, p), points);
    assert.ok(centre[1] < 60 && centre[0] > 200, `the splash point still shows the magenta scene: ${centre}`);
    assert.ok(near[1] < 60, `so does the ring 60 px out: ${near}`);
  });

});

describe("water without WebGL2", () => {
  it("cannot be made", async () => {
    const browser = await launchChromium({ webgl: false });
    try {
      const page = await browser.newPage();
      await page.setContent("<!doctype html><body></body>");
      await page.addScriptTag({ content: script });
      assert.equal(await page.evaluate(() => window.water), null);
    } finally {
      await browser.close();
    }
  });
});
