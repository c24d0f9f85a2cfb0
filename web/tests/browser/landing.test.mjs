// The landing page as a visitor meets it: the intro over the water, the docking
// header, the hero's water, the cards, reduced motion and a browser without WebGL2.
// Timing-sensitive parts run on Playwright's clock, paused and stepped by hand.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import sharp from "sharp";
import { screenshot } from "./browser.mjs";
import { launch, openPage } from "./brandDriver.mjs";

const T0 = new Date("2026-03-02T09:00:00Z");

/**
 * A region's picture straight from the compositor. Playwright's own screenshot waits for
 * an animation frame inside the page, which never comes while the page's clock is paused.
 */
async function capture(page, clip) {
  // The protocol's clip is in document coordinates.
  const [sx, sy] = await page.evaluate(() => [window.scrollX, window.scrollY]);
  const cdp = await page.context().newCDPSession(page);
  const { data } = await cdp.send("Page.captureScreenshot", { format: "png", clip: { ...clip, x: clip.x + sx, y: clip.y + sy, scale: 1 } });
  await cdp.detach();
  return Buffer.from(data, "base64");
}

/** Mean RGB of a page region (CSS px). */
async function meanColour(page, clip) {
  const { channels } = await sharp(await capture(page, clip)).stats();
  return channels.slice(0, 3).map((c) => Math.round(c.mean));
}

/** Saves a paused page's screenshot for looking at. */
async function still(page, name) {
  const { writeFileSync, mkdirSync } = await import("node:fs");
  const { SCREENSHOT_DIR } = await import("./browser.mjs");
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  writeFileSync(`${SCREENSHOT_DIR}/${name}.png`, await capture(page, { x: 0, y: 0, width: 1280, height: 820 }));
}

/**
 * Polls a condition from here: the page's own polling runs on animation frames and
 * timers, which a paused clock holds back.
 */
async function until(page, condition, timeoutMs = 120_000) {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(condition))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${condition}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The page on a paused clock, stepped by `step`; waits until the intro's effect has run. */
async function openPaused(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 1, ...options });
  await context.clock.install({ time: T0 });
  await context.clock.pauseAt(T0);
  const page = await context.newPage();
  page.setDefaultTimeout(120_000);
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(String(e)));
  const { base } = await import("./brandDriver.mjs");
  await page.goto(base + "/landing");
  await until(page, () => document.documentElement.style.overflow === "hidden");
  const step = (ms) => page.clock.runFor(ms);
  const stage = () => page.$eval("[data-stage]", (el) => el.dataset.stage);
  return { page, errors, step, stage, close: () => context.close() };
}

const wordBox = (page) => page.$eval("[data-opening] [data-word]", (el) => {
  const r = el.getBoundingClientRect();
  return { x: r.left + r.width * 0.1, y: r.top + r.height * 0.3, width: r.width * 0.8, height: r.height * 0.4 };
});

describe("landing with WebGL2", () => {
  let browser;
  before(async () => (browser = await launch(true)));
  after(async () => browser?.close());

  it("the intro hides the lockup under white water, splashes, reveals it and opens the page", async () => {
    const { page, errors, step, stage, close } = await openPaused(browser);
    const word = await wordBox(page);
    await step(600);
    const dry = await meanColour(page, word);
    assert.ok(dry.every((c) => c > 245), `before the splash the word is under white water: ${dry}`);
    await still(page, "landing-intro-falling");
    await step(900); // past the splash at 950 ms
    await still(page, "landing-intro-splash");
    assert.equal(await stage(), "intro");
    await step(2400); // past 3,800 ms
    assert.equal(await stage(), "done");
    const inked = await meanColour(page, word);
    assert.ok(inked.every((c) => c < 200), `the word shows through the cleared water: ${inked}`);
    assert.equal(await page.evaluate(() => document.documentElement.style.overflow), "");
    await still(page, "landing-opened");
    assert.deepEqual(errors, []);
    await close();
  });

  it("a key press during the fall splashes at once and opens the page 500 ms later; a second press changes nothing", async () => {
    const { page, step, stage, close } = await openPaused(browser);
    await step(400);
    await page.keyboard.press("Space");
    await step(300);
    await page.keyboard.press("Space");
    await step(150);
    assert.equal(await stage(), "intro");
    await step(100);
    assert.equal(await stage(), "done");
    await close();
  });

  it("docks the lockup into the header, starts the hero at 35 % and keeps it started", async () => {
    const { page, step, close } = await openPaused(browser);
    await step(4000);
    const at = async (y) => {
      await page.evaluate((top) => new Promise((done) => {
        window.addEventListener("scroll", done, { once: true });
        window.scrollTo(0, top);
      }), y);
      await step(50);
      return page.evaluate(() => {
        const root = document.querySelector("[data-stage]");
        return [root.style.getPropertyValue("--p"), root.hasAttribute("data-docked"), root.hasAttribute("data-hero"), document.querySelector("nav").dataset.scrolled];
      });
    };
    // Just short of 35 % of the way to 0.7 window heights (574 px): not yet started.
    assert.deepEqual(await at(200), [(200 / 574).toFixed(4), false, false, "false"]);
    assert.deepEqual(await at(0.7 * 820), ["1.0000", true, true, "true"]);
    await still(page, "landing-docked");
    assert.deepEqual(await at(0), ["0.0000", false, true, "false"]);
    await close();
  });

  it("the hero's water answers a tap", async () => {
    const { page, step, close } = await openPaused(browser);
    await step(4000);
    await page.evaluate(() => new Promise((done) => {
      window.addEventListener("scroll", done, { once: true });
      window.scrollTo(0, 820);
    }));
    await step(100);
    const area = { x: 520, y: 200, width: 160, height: 160 };
    const before = await capture(page, area);
    await page.mouse.click(600, 280);
    await step(300);
    const after = await capture(page, area);
    assert.notDeepEqual(after, before);
    await close();
  });

  it("a tap on the water drops a mark; taps on links drop none; at most nine fall at once", async () => {
    const { page, step, close } = await openPaused(browser);
    await step(4000);
    const splashes = () => page.locator("[data-opening] > span[aria-hidden]").count();
    await page.mouse.click(200, 600);
    await step(16);
    assert.equal(await splashes(), 1);
    await step(800);
    assert.equal(await splashes(), 0);
    for (let i = 0; i < 10; i++) await page.mouse.click(100 + 40 * i, 650);
    await step(16);
    assert.equal(await splashes(), 9);
    await step(800);
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await step(100);
    // The finale greets its first view with a splash of its own; the observer reports on a
    // real frame, so wait for it before counting or a late greeting reads as the link's.
    await until(page, () => document.querySelectorAll("section:last-of-type > span[aria-hidden]").length > 0);
    const before = await page.locator("section:last-of-type > span[aria-hidden]").count();
    await page.getByRole("link", { name: "Open Kivo" }).last().dispatchEvent("pointerdown");
    await step(16);
    assert.equal(await page.locator("section:last-of-type > span[aria-hidden]").count(), before);
    await close();
  });

  it("the page stays local: no backend, no outside requests, no console errors", async () => {
    const { page, errors, outside, close } = await openPage(browser, "/landing");
    await page.waitForSelector("[data-stage=done]", { timeout: 120_000 });
    for (const id of ["spaces", "privacy", "details"]) {
      await page.evaluate((s) => document.getElementById(s).scrollIntoView(), id);
      await page.waitForTimeout(300);
    }
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.waitForTimeout(1500);
    assert.equal(await page.title(), "Kivo — team conversation, sealed end to end");
    assert.equal(
      await page.$eval('meta[name="description"]', (m) => m.content),
      "Duets, Loops and the Commons: one calm, end-to-end encrypted place for your team to talk, decide and remember.",
    );
    assert.deepEqual(outside, []);
    assert.deepEqual(errors, []);
    await close();
  });
});

describe("landing cards, as a visitor uses them", () => {
  let browser, page, close;
  before(async () => {
    browser = await launch(false);
    ({ page, close } = await openPage(browser, "/landing#details", { reducedMotion: "reduce" }));
    await page.waitForSelector("[data-stage=done]");
  });
  after(async () => {
    await close?.();
    await browser?.close();
  });

  it("catch-up chips count down to “all caught up” and start again", async () => {
    const chip = (name) => page.getByRole("button", { name });
    for (const [label, times] of [[/new messages?$/, 3], [/reactions?$/, 2], [/thread repl/, 1]]) {
      for (let i = 0; i < times; i++) await chip(label).click();
    }
    assert.ok(await page.getByText("You’re all caught up.").isVisible());
    await chip("Start again").click();
    for (const name of ["3 new messages", "2 reactions", "1 thread reply"]) assert.ok(await chip(name).isVisible(), name);
  });

  it("one reaction at a time: another replaces it, the same one takes it back", async () => {
    const bar = page.getByRole("group", { name: "React to the message" });
    await bar.getByRole("button", { name: "🎉" }).click();
    await bar.getByRole("button", { name: "👏" }).click();
    assert.ok(await page.getByText("👏 1").isVisible());
    assert.equal(await page.getByText("🎉 1").count(), 0);
    assert.equal(await bar.getByRole("button", { name: "👏" }).getAttribute("aria-pressed"), "true");
    await bar.getByRole("button", { name: "👏" }).click();
    assert.equal(await page.getByText("👏 1").count(), 0);
  });

  it("the table, the reminder, seen-by and the thread answer presses", async () => {
    await page.getByRole("button", { name: "Mark done" }).click();
    assert.equal(await page.getByRole("button", { name: "✓ Done" }).getAttribute("aria-pressed"), "true");
    await page.getByRole("button", { name: /Remind me/ }).click();
    assert.ok(await page.getByRole("button", { name: "Remind me · In 1 hour" }).isVisible());
    await page.getByRole("button", { name: /Seen by 3/ }).click();
    assert.deepEqual(await page.locator("time").allInnerTexts(), ["9:41 am", "9:43 am", "10:02 am"]);
    await page.getByRole("button", { name: /3 replies/ }).click();
    assert.ok(await page.getByText("Sorted — thank you both!").isVisible());
    await page.getByRole("button", { name: "Close thread" }).first().click();
    assert.ok(await page.getByRole("button", { name: /3 replies/ }).isVisible());
  });

  it("shapes and text size: a chosen shape sticks, the size stops at its limits", async () => {
    const shapes = page.getByRole("radiogroup", { name: "Message shape" });
    await shapes.getByRole("radio", { name: "Ticket" }).click();
    assert.equal(await shapes.getByRole("radio", { name: "Ticket" }).getAttribute("aria-checked"), "true");
    const stage = page.locator("[data-shape]").first();
    assert.equal(await stage.getAttribute("data-shape"), "ticket");
    for (let i = 0; i < 3; i++) await page.getByRole("button", { name: "Smaller text" }).click();
    const fs = await stage.evaluate((el) => el.parentElement.parentElement.style.getPropertyValue("--fs"));
    assert.equal(fs, "0.85");
    await page.locator("#details").scrollIntoViewIfNeeded();
    await screenshot(page, "landing-cards-used");
  });
});

describe("landing under reduced motion", () => {
  it("opens at once, types nothing, shows every block and drops no marks", async () => {
    const browser = await launch(true);
    try {
      const { page, errors, close } = await openPage(browser, "/landing", { reducedMotion: "reduce" });
      await page.waitForSelector("[data-stage=done]");
      assert.equal(await page.locator("canvas + svg [data-kivo]").count(), 0, "no intro stage");
      assert.equal(await page.$eval("h1", (h) => h.getAttribute("aria-label")), "Kivo me a line.");
      await page.waitForTimeout(3000);
      assert.equal(await page.$eval("h1 [data-typing], h1", (el) => el.innerText.replace(/\s+/g, " ").trim()), "Kivo me a line.");
      const hidden = await page.$$eval("[data-reveal]", (els) => els.filter((el) => getComputedStyle(el).opacity !== "1").length);
      assert.equal(hidden, 0);
      await page.mouse.click(300, 600);
      await page.waitForTimeout(100);
      assert.equal(await page.locator("[data-opening] > span[aria-hidden]").count(), 0);
      await screenshot(page, "landing-reduced-motion");
      assert.deepEqual(errors, []);
      await close();
    } finally {
      await browser.close();
    }
  });
});

describe("landing without WebGL2", () => {
  it("drops the flat mark, then shows the lockup and the giant word as page text", async () => {
    const browser = await launch(false);
    try {
      const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
      await context.clock.install({ time: T0 });
      await context.clock.pauseAt(T0);
      const page = await context.newPage();
      page.setDefaultTimeout(120_000);
      const errors = [];
      page.on("pageerror", (e) => errors.push(String(e)));
      page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
      const { base } = await import("./brandDriver.mjs");
      await page.goto(base + "/landing");
      await until(page, () => document.documentElement.style.overflow === "hidden");
      await page.clock.runFor(600);
      assert.notEqual(await page.$eval("[data-kivo]", (g) => g.getAttribute("transform")), "translate(-999 -999)");
      await still(page, "landing-no-webgl-falling");
      await page.clock.runFor(3400);
      assert.equal(await page.$eval("[data-stage]", (el) => el.dataset.stage), "done");
      const lockupOpacity = await page.$eval("[data-opening] [data-water-text]", (el) => getComputedStyle(el).visibility);
      assert.equal(lockupOpacity, "visible");
      const giant = await page.$eval("h2 [data-water-text]", (el) => getComputedStyle(el).backgroundImage);
      assert.match(giant, /linear-gradient/);
      await still(page, "landing-no-webgl");
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await browser.close();
    }
  });
});
