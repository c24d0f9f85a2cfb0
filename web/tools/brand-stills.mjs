// Renders the 3D mark in its standard pose with our own WebGL2 renderer (software GL
// in headless Chromium) and writes the raster brand files and app icons:
//   public/brand/kivo-mark-3d.png            382 × 512 RGBA, cropped to the mark's box
//   public/brand/kivo-mark-3d-small.png      107 × 144 RGBA, the same for marks up to 72 px high
//   public/brand/kivo-app-icon-3d-{light,dark}.png  512 × 512 RGB
//   public/icon.png 512 × 512 RGBA, public/apple-icon.png 180 × 180 RGB on ink,
//   public/favicon.ico (16, 32, 48 PNG images with alpha)
// Run: node tools/brand-stills.mjs
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import sharp from "sharp";
import { WEB_ROOT, bundle, launchChromium } from "./mark3d-harness.mjs";

const MARK3D = { width: 1.08 / 1.9, height: 1.45 / 1.9, bottom: 1.68 / 1.9 };
const INK = "#0B1022";
const SUPERSAMPLE = 4;

/** The standard pose on a square canvas of `side` pixels, as PNG bytes. */
async function renderSquare(page, side) {
  const dataUrl = await page.evaluate((s) => window.renderMark(s), side);
  if (!dataUrl) throw new Error("no WebGL2 in this Chromium: the brand stills need software GL");
  return Buffer.from(dataUrl.split(",")[1], "base64");
}

/** The mark's box cut from a square render, resized to `height` px high (width from the box). */
async function markCrop(page, height, width = Math.round((height * MARK3D.width) / MARK3D.height)) {
  const side = Math.ceil((height / MARK3D.height) * SUPERSAMPLE);
  const png = await renderSquare(page, side);
  const box = {
    left: Math.round(((1 - MARK3D.width) / 2) * side),
    top: Math.round((MARK3D.bottom - MARK3D.height) * side),
    width: Math.round(MARK3D.width * side),
    height: Math.round(MARK3D.height * side),
  };
  return sharp(png).extract(box).resize(width, height, { kernel: "lanczos3" }).png().toBuffer();
}

/** A square icon: the mark `markHeight` px high with its top at `top` px, on a colour or transparency. */
async function icon(page, side, markHeight, top, background) {
  const mark = await markCrop(page, markHeight);
  const { width } = await sharp(mark).metadata();
  const ground = background ?? { r: 0, g: 0, b: 0, alpha: 0 };
  let img = sharp({ create: { width: side, height: side, channels: 4, background: ground } }).composite([
    { input: mark, left: Math.round((side - width) / 2), top },
  ]);
  if (background) img = sharp(await img.png().toBuffer()).flatten({ background }).removeAlpha();
  return img.png().toBuffer();
}

/** An ICO file holding PNG images. */
function ico(pngs) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(pngs.length, 4);
  const entries = [];
  let offset = 6 + 16 * pngs.length;
  for (const { size, data } of pngs) {
    const e = Buffer.alloc(16);
    e.writeUInt8(size >= 256 ? 0 : size, 0);
    e.writeUInt8(size >= 256 ? 0 : size, 1);
    e.writeUInt16LE(1, 4); // planes
    e.writeUInt16LE(32, 6); // bits per pixel
    e.writeUInt32LE(data.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += data.length;
    entries.push(e);
  }
  return Buffer.concat([header, ...entries, ...pngs.map((p) => p.data)]);
}

const script = await bundle(`
  import { createMark3D, MARK3D_POSE } from "@/frame/mark3d/mark3d";
  window.renderMark = (side) => {
    const canvas = document.createElement("canvas");
    document.body.appendChild(canvas);
    const r = createMark3D(canvas);
    if (!r) return null;
    canvas.width = side; canvas.height = side;
    r.render(MARK3D_POSE);
    const url = canvas.toDataURL("image/png");
    r.destroy(); canvas.remove();
    return url;
  };
`);

const browser = await launchChromium({ webgl: true });
try {
  const page = await browser.newPage();
  await page.setContent("<!doctype html><body style='margin:0;background:transparent'></body>");
  await page.addScriptTag({ content: script });
  const pub = join(WEB_ROOT, "public");
  mkdirSync(join(pub, "brand"), { recursive: true });

  writeFileSync(join(pub, "brand/kivo-mark-3d.png"), await markCrop(page, 512, 382));
  writeFileSync(join(pub, "brand/kivo-mark-3d-small.png"), await markCrop(page, 144, 107));
  // The app icons: the bead itself 311 px high from row 102 (its box adds 0.04 units each way).
  writeFileSync(join(pub, "brand/kivo-app-icon-3d-light.png"), await icon(page, 512, 329, 93, "#FFFFFF"));
  writeFileSync(join(pub, "brand/kivo-app-icon-3d-dark.png"), await icon(page, 512, 329, 93, INK));
  writeFileSync(join(pub, "icon.png"), await icon(page, 512, 464, 24, null));
  writeFileSync(join(pub, "apple-icon.png"), await icon(page, 180, 112, 34, INK));
  const small = [];
  for (const size of [16, 32, 48]) {
    const h = Math.round(size * 0.94);
    small.push({ size, data: await icon(page, size, h, Math.floor((size - h) / 2), null) });
  }
  writeFileSync(join(pub, "favicon.ico"), ico(small));
  console.log("brand stills written to public/");
} finally {
  await browser.close();
}
