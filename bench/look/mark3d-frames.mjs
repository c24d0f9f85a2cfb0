// Frame time of the live 3D mark in headless Chromium (software WebGL2 through
// SwiftShader: no GPU on these machines), at device pixel ratio 1 and 2.
// Each frame is one sway-pose render of the real renderer, timed until its pixels
// are done (a one-pixel read waits for the draw). Prints median and p95 ms per frame.
// Run: node bench/look/mark3d-frames.mjs [frames]
import { bundle, launchChromium } from "../../web/tools/mark3d-harness.mjs";

const FRAMES = Number(process.argv[2] ?? 60);
const WARMUP = 10;
// The largest live mark the screens use (130 px high: a canvas of about 170 CSS px),
// and the brand page's big turntable canvas (520 CSS px).
const CASES = [
  { name: "LiveMark3D 130", css: 130 / (1.45 / 1.9) },
  { name: "turntable 520", css: 520 },
];

const script = await bundle(`
  import { createMark3D } from "@/frame/mark3d/mark3d";
  import { swayPose } from "@/frame/mark3d/LiveMark3D";
  window.measure = (css, frames, warmup) => {
    const canvas = document.createElement("canvas");
    document.body.appendChild(canvas);
    const r = createMark3D(canvas);
    if (!r) return null;
    r.size(css);
    const gl = canvas.getContext("webgl2");
    const px = new Uint8Array(4);
    const times = [];
    for (let i = 0; i < warmup + frames; i++) {
      const t0 = performance.now();
      r.render(swayPose(i * 16.7));
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      if (i >= warmup) times.push(performance.now() - t0);
    }
    r.destroy();
    canvas.remove();
    return { times, backing: canvas.width };
  };
`);

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

const browser = await launchChromium({ webgl: true });
try {
  for (const dpr of [1, 2]) {
    const context = await browser.newContext({ deviceScaleFactor: dpr });
    const page = await context.newPage();
    await page.setContent("<!doctype html><body></body>");
    await page.addScriptTag({ content: script });
    for (const c of CASES) {
      const result = await page.evaluate(([css, n, w]) => window.measure(css, n, w), [c.css, FRAMES, WARMUP]);
      if (!result) throw new Error("no WebGL2: run where Chromium has SwiftShader");
      const sorted = result.times.sort((a, b) => a - b);
      console.log(
        `${c.name.padEnd(16)} dpr ${dpr}  backing ${String(result.backing).padStart(4)} px  ` +
          `median ${pct(sorted, 50).toFixed(2)} ms  p95 ${pct(sorted, 95).toFixed(2)} ms  (${FRAMES} frames)`,
      );
    }
    await context.close();
  }
} finally {
  await browser.close();
}
