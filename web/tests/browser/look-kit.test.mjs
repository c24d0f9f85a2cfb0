// The shared look pieces (avatars and hues, marks, widgets, link cards, shape glyphs,
// the live 3D mark) drawn with the real stylesheet in headless Chromium, in light,
// dark and reduced motion, with software WebGL2 and with WebGL off. No app page shows
// them all, so the test mounts the real components on a bare fixture page served
// beside the public folder (fonts and brand files).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStaticServer } from "../../tools/serve-static.mjs";
import { WEB_ROOT, bundle, compileStyles, launchChromium } from "../../tools/mark3d-harness.mjs";
import { pictureDiff } from "./pictures.mjs";

export const SHOTS = process.env.KIVO_SHOTS ?? join(tmpdir(), "kivo-look-shots");
mkdirSync(SHOTS, { recursive: true });

const KIT = `
import { createRoot } from "react-dom/client";
import { Avatar } from "@/frame/Avatar";
import { spaceHue } from "@/frame/hue";
import { BrandMark } from "@/frame/brand/BrandMark";
import { LinkCards, LinkedText } from "@/frame/LinkCards";
import { SHAPES, pebbleRadius } from "@/frame/shapes";
import { LiveMark3D } from "@/frame/mark3d/LiveMark3D";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import { createMark3D } from "@/frame/mark3d/mark3d";

const SIZES = [["16px","7px"],["22px","9px"],["32px","12px"],["44px","15px"],["64px","22px"],["96px","32px"]];
const NAMES = ["Tilde Brask", "Omar Lind", "ada", "Zoë Quist", "Ren Ito", "Mara de Vries", "K", "Ulla Berg"];
function Kit() {
  return (
    <main className="p-5 grid gap-4">
      <section id="avatars" className="flex items-center gap-2">
        {NAMES.map((n, i) => <Avatar key={i} name={n} color={i} />)}
        <Avatar name="With Photo" color={3} photo="/apple-icon.png" />
      </section>
      <section id="sizes" className="flex items-end gap-2">
        {SIZES.map(([s, f], i) => <Avatar key={s} name="Tilde Brask" color={i + 2} size={s} fontSize={f} />)}
        <span className="flex -space-x-2">{[5, 6, 7].map((c) => <Avatar key={c} name="Ring Row" color={c} ring />)}</span>
      </section>
      <section id="spaces" className="flex items-center gap-2">
        {["duet-1","loop-design","commons","abc","k57ax3","z","ops-room","q9"].map((id) => (
          <span key={id} className={"space-tile relative h-10 w-10 rounded-[12px] text-[14px] " + spaceHue(id)}>{id.slice(0, 2).toUpperCase()}
            {id === "abc" && <span className="presence-dot" />}
          </span>
        ))}
        <span className="live-dot" />
      </section>
      <section id="marks" className="flex items-center gap-4">
        <BrandMark size={48} title="Kivo" />
        <BrandMark size={48} variant="mono" />
        <span className="rounded-lg bg-[#0B1022] p-1"><BrandMark size={48} variant="silhouette" /></span>
        <span className="brand-word">kivo</span>
        <span className="brand-word brand-word-lg">kivo</span>
        <span id="live"><LiveMark3D size={96} /></span>
        <span id="still"><Mark3DImage size={96} /></span>
      </section>
      <section id="widgets" className="flex flex-wrap items-center gap-2">
        <button className="btn btn-primary">Continue</button>
        <button className="btn btn-ghost">Cancel</button>
        <button className="btn btn-danger">Delete</button>
        <button className="btn btn-warn" disabled>Disabled</button>
        <button id="override" className="btn btn-ghost px-2">Wins</button>
        <span className="tag">tag 12</span>
        <code>fp 1a2b</code>
        <input className="field w-48" defaultValue="valid" />
        <input className="field bad w-48" defaultValue="invalid" />
      </section>
      <section id="links" className="s6">
        <p>Read <LinkedText text="see https://www.example.com/docs/getting-started/with-a-very-long-path-name-here?x=1 and (HTTPS://KIVO.EXAMPLE)." /></p>
        <LinkCards links={["https://www.example.com/", "https://docs.example.org/guide/a%20b/", "not a url"]} />
      </section>
      <section id="glyphs" className="flex gap-3">
        {SHAPES.map((s) => <span key={s} className="shape-glyph" data-glyph={s} />)}
      </section>
      <section id="shapes" className="grid grid-cols-3 gap-3">
        {SHAPES.map((shape) => (
          <div key={shape} className="convo" data-shape={shape}>
            {[["m1", false, "", "Morning!"], ["m2", false, "join-prev", "Plan at ten?"], ["m3", true, "", "Sounds good"], ["m4", true, "", "Fixed typo", "editing"], ["m5", false, "fresh", "@ada look", "mention-me"]].map(([id, mine, join, text, state]) => (
              <div key={id} id={shape + "-" + id} className={"msg flex " + (mine ? "mine justify-end p6 " : "p2 ") + join}>
                <div className="msg-col flex flex-col">
                  <div className={"bubble px-3 py-1 text-[13px] " + (state || "")} style={{ "--pebble": pebbleRadius(id) }}>{text}</div>
                </div>
              </div>
            ))}
          </div>
        ))}
      </section>
    </main>
  );
}
window.__kit = { createMark3D };
createRoot(document.getElementById("root")).render(<Kit />);
`;

let server;
let base;
let assets;

before(async () => {
  const [css, js] = await Promise.all([compileStyles(), bundle(KIT)]);
  // Stand-in bubble fills, mention ring and arrival ripple, as plain as the message row's own
  // rules, so the shape rules outrank them.
  const fills = `<style>.msg .bubble{background:color-mix(in oklab,var(--pa) var(--tint),var(--surface))}
.msg.mine .bubble{background:linear-gradient(135deg,var(--pa),var(--pb));color:#fff}
.msg .bubble.mention-me{box-shadow:0 0 0 2px var(--accent-fill)}
.msg-col{position:relative}
.msg.fresh .msg-col::after{content:"";position:absolute;left:0;bottom:0;width:22px;height:22px;border-radius:50%;border:2px solid var(--pa)}</style>`;
  const html = `<!doctype html><html lang="en"><head><meta charset="utf-8"><link rel="stylesheet" href="/__kit.css">${fills}</head>
<body class="font-var-hanken font-var-newsreader font-var-plex-mono font-var-brand"><div id="root"></div><script src="/__kit.js"></script></body></html>`;
  assets = { "/__kit.html": ["text/html", html], "/__kit.css": ["text/css", css], "/__kit.js": ["text/javascript", js] };
  server = await startStaticServer(join(WEB_ROOT, "public"), 0);
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server?.close());

async function openKit(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 900, height: 720 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.route(`${base}/__kit.*`, (route) => {
    const [type, body] = assets[new URL(route.request().url()).pathname];
    return route.fulfill({ contentType: type, body });
  });
  await page.goto(`${base}/__kit.html`);
  await page.waitForSelector("#links .link-card");
  await page.evaluate(() => document.fonts.ready);
  return { page, errors, close: () => context.close() };
}

const style = (page, selector, prop) =>
  page.$eval(selector, (el, p) => getComputedStyle(el).getPropertyValue(p).trim(), prop);

describe("with software WebGL2", () => {
  let browser;
  before(async () => {
    browser = await launchChromium({ webgl: true });
  });
  after(() => browser?.close());

  for (const scheme of ["light", "dark"]) {
    it(`draws the kit in ${scheme}`, async () => {
      const kit = await openKit(browser, { colorScheme: scheme });
      const { page } = kit;
      await page.waitForSelector("#live canvas[data-live]");
      await page.screenshot({ path: join(SHOTS, `kit-${scheme}.png`) });

      // Hues: eight distinct gradients, and dark hues differ from light ones.
      const grads = await page.$$eval("#avatars .av", (els) => els.map((e) => getComputedStyle(e).backgroundImage));
      assert.equal(new Set(grads.slice(0, 8)).size, 8);
      const p4 = await page.$eval("#avatars .av.p4", (e) => getComputedStyle(e).backgroundImage);
      assert.match(p4, scheme === "light" ? /rgb\(13, 148, 136\)/ : /rgb\(45, 212, 191\)/);
      assert.deepEqual(await page.$$eval("#avatars .av", (els) => els.slice(0, 3).map((e) => e.textContent)), ["TB", "OL", "A"]);
      // The photo covers the initials.
      const photo = await page.$eval("#avatars .av-img", (img) => ({ w: img.getBoundingClientRect().width, fit: getComputedStyle(img).objectFit, ok: img.complete && img.naturalWidth > 0 }));
      assert.deepEqual(photo, { w: 32, fit: "cover", ok: true });

      assert.equal(await style(page, "body", "background-color"), scheme === "light" ? "rgb(255, 255, 255)" : "rgb(14, 13, 22)");
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--aur").trim()), scheme === "light" ? "0%" : "26%");
      // Our classes win over utilities whatever the specificity.
      assert.equal(await style(page, "#override", "padding-left"), "18px");
      // Fonts: the real faces loaded from our own folder.
      assert.ok(await page.evaluate(() => document.fonts.check("15px hanken") && document.fonts.check("800 24px brandFont") && document.fonts.check("15px plexMono")));
      assert.match(await style(page, "body", "font-family"), /^hanken, "hanken Fallback"/);
      assert.match(await style(page, "code", "font-family"), /^plexMono, "plexMono Fallback"/);
      assert.match(await style(page, ".brand-word", "font-family"), /^brandFont, "brandFont Fallback", "Varela Round"/);
      assert.deepEqual(kit.errors, []);
      await kit.close();
    });
  }

  it("outlines bubbles by the conversation's shape", async () => {
    const kit = await openKit(browser, { viewport: { width: 900, height: 1000 } });
    const { page } = kit;
    await page.$eval("#shapes", (e) => e.scrollIntoView());
    await page.screenshot({ path: join(SHOTS, "shapes.png"), fullPage: true });
    const radius = (id) => style(page, `#${id} .bubble`, "border-radius");
    // Default: the tail corner at the bottom on the speaker's side, softened in a run.
    assert.equal(await radius("kivo-m1"), "22px 22px 22px 6px");
    assert.equal(await radius("kivo-m2"), "10px 22px 22px 6px");
    assert.equal(await radius("kivo-m3"), "22px 22px 6px");
    assert.equal(await radius("leaf-m1"), "4px 24px");
    assert.equal(await radius("leaf-m3"), "24px 4px");
    assert.equal(await radius("pebble-m1"), await page.evaluate(() => document.querySelector("#pebble-m1 .bubble").style.getPropertyValue("--pebble")));
    assert.equal(await radius("tab-m3"), "20px 3px 3px 20px");
    assert.equal(await style(page, "#tab-m2", "margin-top"), "2px");
    // Ticket: notch and perforation, except while editing.
    assert.match(await style(page, "#ticket-m1 .bubble", "mask-image"), /radial-gradient/);
    assert.equal(await page.$eval("#ticket-m3 .bubble", (e) => getComputedStyle(e, "::before").right), "14px");
    assert.equal(await style(page, "#ticket-m4 .bubble", "mask-image"), "none");
    assert.equal(await radius("ticket-m4"), "22px 22px 6px");
    // Spine: no bubble, a bar in the speaker's colour, own rows on the left.
    assert.equal(await style(page, "#spine-m1 .bubble", "background-image"), "none");
    assert.equal(await style(page, "#spine-m1 .bubble", "background-color"), "rgba(0, 0, 0, 0)");
    assert.match(await style(page, "#spine-m3 .bubble", "background-image"), /linear-gradient\(90deg/);
    assert.equal(await page.$eval("#spine-m1 .bubble", (e) => getComputedStyle(e, "::before").width), "3px");
    // A mention is tinted with the accent fill (#f97316, oklab .705 .126 .138) instead of ringed; a fresh row has no ripple.
    assert.match(await style(page, "#kivo-m5 .bubble", "box-shadow"), /2px/);
    assert.equal(await style(page, "#spine-m5 .bubble", "box-shadow"), "none");
    assert.match(await style(page, "#spine-m5 .bubble", "background-image"), /^linear-gradient\(90deg, oklab\(0\.70\d* 0\.12\d* 0\.13\d* \/ 0\.18\), rgba\(0, 0, 0, 0\) 80%\)$/);
    const ripple = (id) => page.$eval(`#${id} .msg-col`, (e) => getComputedStyle(e, "::after").display);
    assert.equal(await ripple("kivo-m5"), "block");
    assert.equal(await ripple("spine-m5"), "none");
    const mine = await page.$eval("#spine-m3 .bubble", (e) => e.getBoundingClientRect().left - e.closest(".convo").getBoundingClientRect().left);
    assert.ok(mine < 60, `own spine message starts ${mine}px in`);
    assert.deepEqual(kit.errors, []);
    await kit.close();
  });

  it("lays the live mark exactly over its still, which it then hides", async () => {
    const kit = await openKit(browser, { reducedMotion: "reduce", deviceScaleFactor: 2 });
    const { page } = kit;
    await page.waitForSelector("#live canvas[data-live]");
    assert.equal(await style(page, "#live .mark3d-still", "visibility"), "hidden");
    const live = await page.$eval("#live .mark3d", (e) => e.getBoundingClientRect().toJSON());
    const still = await page.$eval("#still img", (e) => e.getBoundingClientRect().toJSON());
    assert.deepEqual([live.width, live.height], [72, 96]);
    assert.deepEqual([still.width, still.height], [72, 96]);
    const canvas = await page.$eval("#live canvas", (c) => ({ w: c.width, css: c.getBoundingClientRect().width }));
    assert.equal(canvas.w, Math.round((96 / (1.45 / 1.9)) * 2));
    // Under reduced motion the live canvas shows the standard pose: it should look like the still.
    const a = await page.screenshot({ clip: live });
    const b = await page.screenshot({ clip: still });
    await page.screenshot({ path: join(SHOTS, "mark3d-live-vs-still.png"), clip: { x: live.x - 10, y: live.y - 10, width: still.x - live.x + still.width + 20, height: 116 } });
    const diff = (await pictureDiff(page, a, b)).mean;
    assert.ok(diff < 6, `live and still differ by ${diff.toFixed(2)} per channel`);
    // A sway frame is drawn once only: nothing changes a moment later.
    const again = await page.screenshot({ clip: live });
    await page.waitForTimeout(300);
    assert.ok(again.equals(await page.screenshot({ clip: live })));
    assert.deepEqual(kit.errors, []);
    await kit.close();
  });

  it("warns once and gives null when a shader does not compile", async () => {
    const kit = await openKit(browser);
    const warnings = [];
    kit.page.on("console", (m) => m.type() === "warning" && warnings.push(m.text()));
    const made = await kit.page.evaluate(() => {
      const c = document.createElement("canvas");
      return window.__kit.createMark3D(c, { vertex: "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }", fragment: "#version 300 es\nvoid main() { nope; }" });
    });
    assert.equal(made, null);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /nope/);
    await kit.close();
  });
});

describe("without WebGL", () => {
  let browser;
  before(async () => {
    browser = await launchChromium({ webgl: false });
  });
  after(() => browser?.close());

  it("gives fields 16px text on phones and 14.5px from 768px", async () => {
    const kit = await openKit(browser, { viewport: { width: 767, height: 720 } });
    assert.equal(await style(kit.page, "#widgets .field", "font-size"), "16px");
    await kit.page.setViewportSize({ width: 768, height: 720 });
    assert.equal(await style(kit.page, "#widgets .field", "font-size"), "14.5px");
    await kit.close();
  });

  it("keeps the still picture in place of the live mark", async () => {
    const kit = await openKit(browser);
    const { page } = kit;
    await page.waitForFunction(() => document.querySelector("#live img").complete);
    assert.equal(await page.evaluate(() => window.__kit.createMark3D(document.createElement("canvas"))), null);
    assert.equal(await page.$eval("#live canvas", (c) => c.hasAttribute("data-live")), false);
    assert.equal(await style(page, "#live .mark3d-still", "visibility"), "visible");
    assert.equal(await page.$eval("#live img", (i) => i.naturalWidth), 382);
    await page.screenshot({ path: join(SHOTS, "kit-no-webgl.png") });
    assert.deepEqual(kit.errors, []);
    await kit.close();
  });
});
