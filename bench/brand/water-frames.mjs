// Frame time of the landing page's water in headless Chromium (software WebGL2 through
// SwiftShader: no GPU on these machines) at device pixel ratio 1 and 2. One frame is
// what the surface's loop does: update by one 60 Hz frame (the fixed-rate steps) and
// render over a painted scene, timed until the pixels are done (a one-pixel read waits
// for the draw). Prints median and p95 ms per frame for each of the three option sets.
// Run: node bench/brand/water-frames.mjs [frames]
import { bundle, launchChromium } from "../../web/tools/mark3d-harness.mjs";

const FRAMES = Number(process.argv[2] ?? 60);
const WARMUP = 10;
// A landing surface fills the window: a common laptop window's CSS size.
const WIDTH = 1280;
const HEIGHT = 800;

const script = await bundle(`
  import { createWater } from "@/brand/water/createWater";
  import { FINALE_WATER, HERO_WATER, OPENING_WATER } from "@/brand/water/options";
  const SETS = { OPENING_WATER, HERO_WATER, FINALE_WATER };
  window.measure = (name, w, h, frames, warmup) => {
    const canvas = document.createElement("canvas");
    canvas.style.cssText = "display:block;width:" + w + "px;height:" + h + "px";
    document.body.appendChild(canvas);
    const water = createWater(canvas, SETS[name]);
    if (!water) return null;
    const scene = document.createElement("canvas");
    scene.width = canvas.width; scene.height = canvas.height;
    const g = scene.getContext("2d");
    g.fillStyle = "#fff"; g.fillRect(0, 0, scene.width, scene.height);
    g.fillStyle = "#1f6bff"; g.fillRect(scene.width / 4, scene.height / 4, scene.width / 2, scene.height / 2);
    water.setScene(scene);
    const gl = canvas.getContext("webgl2");
    const px = new Uint8Array(4);
    const times = [];
    for (let i = 0; i < warmup + frames; i++) {
      if (i % 20 === 0) water.addRipple(w * Math.random(), h * Math.random(), 34, -0.32);
      const t0 = performance.now();
      water.update(1000 / 60);
      water.render(0.5);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      if (i >= warmup) times.push(performance.now() - t0);
    }
    const backing = canvas.width + " × " + canvas.height;
    water.destroy();
    canvas.remove();
    return { times, backing };
  };
`);

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

const browser = await launchChromium({ webgl: true });
try {
  for (const dpr of [1, 2]) {
    const context = await browser.newContext({ deviceScaleFactor: dpr, viewport: { width: WIDTH, height: HEIGHT } });
    const page = await context.newPage();
    await page.setContent("<!doctype html><body style='margin:0'></body>");
    await page.addScriptTag({ content: script });
    for (const name of ["OPENING_WATER", "HERO_WATER", "FINALE_WATER"]) {
      const result = await page.evaluate(([n, w, h, f, wu]) => window.measure(n, w, h, f, wu), [name, WIDTH, HEIGHT, FRAMES, WARMUP]);
      if (!result) throw new Error("no WebGL2 with a float colour buffer: run where Chromium has SwiftShader");
      const sorted = result.times.sort((a, b) => a - b);
      console.log(
        `${name.padEnd(14)} dpr ${dpr}  backing ${result.backing.padStart(11)} px  ` +
          `median ${pct(sorted, 50).toFixed(2)} ms  p95 ${pct(sorted, 95).toFixed(2)} ms  (${FRAMES} frames)`,
      );
    }
    await context.close();
  }
} finally {
  await browser.close();
}
