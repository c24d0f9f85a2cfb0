// The landing page loaded from a static export the way the desktop host serves it:
// first paint and first contentful paint, and the bytes the page fetches, raw and as
// the embedded bundle holds them (Brotli, as the host embeds every file).
// Run after `make web-export`: node bench/brand/landing-load.mjs [export dir] [runs]
import { existsSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { launchChromium } from "../../web/tools/mark3d-harness.mjs";
import { startStaticServer } from "../../web/tools/serve-static.mjs";

const root = resolve(process.argv[2] ?? new URL("../../web/out", import.meta.url).pathname);
const RUNS = Number(process.argv[3] ?? 5);
if (!existsSync(join(root, "landing.html"))) {
  console.error(`no landing page in ${root}: run make web-export first`);
  process.exit(1);
}

const server = await startStaticServer(root, 0);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium({ webgl: true });
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const fp = [];
  const fcp = [];
  let files = new Set();
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const paths = new Set();
    page.on("requestfinished", (r) => {
      const url = new URL(r.url());
      if (url.origin === base) paths.add(url.pathname);
    });
    await page.goto(base + "/landing", { waitUntil: "load" });
    await page.waitForSelector("[data-stage=done]", { timeout: 60_000 });
    const paints = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType("paint").map((e) => [e.name, e.startTime])));
    fp.push(paints["first-paint"]);
    fcp.push(paints["first-contentful-paint"]);
    files = paths;
    await context.close();
  }
  let raw = 0;
  let packed = 0;
  for (const path of files) {
    const candidates = [path, `${path}.html`, join(path, "index.html")].map((p) => join(root, p));
    const file = candidates.find((f) => existsSync(f) && statSync(f).isFile());
    if (!file) continue;
    const bytes = readFileSync(file);
    raw += bytes.length;
    packed += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  console.log(`first paint ${median(fp).toFixed(0)} ms, first contentful paint ${median(fcp).toFixed(0)} ms (median of ${RUNS})`);
  console.log(`${files.size} files: ${(raw / 1024).toFixed(1)} KiB raw, ${(packed / 1024).toFixed(1)} KiB Brotli-compressed in the bundle`);
} finally {
  await browser.close();
  server.close();
}
