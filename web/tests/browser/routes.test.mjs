import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, launchBrowser, watchErrors, screenshot, settled } from "./browser.mjs";

const ROUTES = [
  "/", "/s?id=abc", "/info?id=abc", "/notes", "/reminders", "/welcome", "/signin", "/join?invite=x",
  "/landing", "/brand", "/brand/3d", "/brand/3d/render",
];

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

for (const route of ROUTES) {
  test(`${route} renders without console errors`, async () => {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    const response = await page.goto(APP_URL + route, { waitUntil: "networkidle" });
    assert.equal(response.status(), 200);
    if (route !== "/landing") assert.equal(await page.title(), "Kivo");
    // Scripts have taken over once the page is interactive and the body has content.
    // The mark's render target has no text: there its scripts place the canvas.
    await page.waitForFunction(
      () => document.readyState === "complete" && (document.body.innerText.length > 0 || document.querySelector("canvas")?.style.left),
    );
    await settled(page);
    assert.deepEqual(errors, []);
    await screenshot(page, "route" + route.split("?")[0].replace(/\//g, "-").replace(/-$/, "-home"));
    await page.close();
  });
}

test("an unknown path shows the not-found page", async () => {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  const response = await page.goto(APP_URL + "/no/such/page", { waitUntil: "networkidle" });
  assert.equal(response.status(), 404);
  const heading = page.locator("h1");
  assert.equal((await heading.innerText()).trim(), "404");
  assert.match(await page.locator("body").innerText(), /This page could not be found\./);
  const robots = await page.locator('meta[name="robots"]').getAttribute("content");
  assert.equal(robots, "noindex");
  await screenshot(page, "not-found");
  // The static server's 404 status is reported as a console error by Chromium itself.
  assert.deepEqual(errors.filter((e) => !e.includes("404")), []);
  await page.close();
});
