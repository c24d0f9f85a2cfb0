// The reaction celebration between two members, in headless Chromium against the
// real backend and a loopback stand-in for the animated-emoji service: a live
// reaction bursts once on the author's screen (animated, then as text with the
// service cut off), never again after a reload; one made while the author was away
// waits in the catch-up bar; under reduced motion nothing bursts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson as person, realErrors, screenshot } from "./browser.mjs";
import { clientAs, twoInALoop } from "./accountsDriver.mjs";
import { openConversation } from "./conversationDriver.mjs";

const EMOJI_URL = process.env.KIVO_TEST_EMOJI_URL;
const run = Date.now().toString(36);
const ada = { name: "Ada Quist", email: `ada.fx.${run}@korvel.test` };
const bo = { name: "Bo Renner", email: `bo.fx.${run}@korvel.test` };
const TEXTS = [1, 2, 3, 4].map((i) => `slides ${i} ready ${run}`);

const row = (page, text) => page.locator(".msg[data-mid]", { hasText: text });
let A;
let B;
let spaceId;
let adaApi;

const open = (p) => openConversation(p.page, APP_URL, spaceId, "Fx desk");
async function react(page, text, emoji) {
  await row(page, text).hover();
  await row(page, text).getByRole("button", { name: `React ${emoji}`, exact: true }).click();
}
const forMe = () => adaApi.query("reactions:forMe", { spaceId });
async function until(check, what, ms = 15000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
/** From now on the page notes whether a burst ever shows. */
const watchBursts = (page) =>
  page.evaluate(() => {
    window.burstSeen = false;
    new MutationObserver(() => {
      if (document.querySelector(".burst")) window.burstSeen = true;
    }).observe(document.body, { childList: true, subtree: true });
  });
const burstSeen = (page) => page.evaluate(() => window.burstSeen);

test("Ada's messages sit in a loop both have open", async () => {
  assert.ok(EMOJI_URL, "run through tests/browser/run.mjs");
  A = await person();
  B = await person();
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  spaceId = await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Quist", loop: "Fx desk" });
  await open(A);
  await open(B);
  adaApi = await clientAs(A.page, BACKEND_URL);
  const field = A.page.getByLabel("Message Fx desk");
  for (const text of TEXTS) {
    await field.fill(text);
    await field.press("Enter");
    await row(B.page, text).waitFor({ timeout: 15000 });
  }
});

test("a live reaction bursts over Ada's bubble with an animated emoji and Bo's name, and is marked celebrated", async () => {
  await react(B.page, TEXTS[0], "👍");
  const burst = A.page.locator(".burst");
  await burst.locator(".burst-emoji.e0 .fx-emoji svg path").first().waitFor({ timeout: 15000 });
  assert.equal(await burst.locator(".burst-by").innerText(), "Bo");
  assert.equal(await burst.getAttribute("aria-hidden"), "true");
  assert.equal(await A.page.locator(".convo-status").innerText(), "Bo reacted 👍 to your message");
  // Over the bubble, inside the list.
  const [b, bubble, area] = await Promise.all([
    burst.boundingBox(),
    row(A.page, TEXTS[0]).locator(".bubble").boundingBox(),
    A.page.locator(".convo-scroll").boundingBox(),
  ]);
  assert.ok(b.x >= area.x + 49 && b.x + 112 <= area.x + area.width - 49, "held inside the list");
  assert.ok(b.y < bubble.y, "above the bubble's top");
  await screenshot(A.page, "reaction-burst-animated");
  await burst.waitFor({ state: "detached", timeout: 6000 });
  assert.equal(await A.page.locator(".convo-status").innerText(), "");
  await until(async () => (await forMe()).length === 0, "the watermark to pass the reaction");
  const asked = await (await fetch(`${EMOJI_URL}/asked`)).json();
  assert.ok(asked.includes("/s/e/notoemoji/latest/1f44d/lottie.json"));
  // Bo reacted; only Ada's screen celebrates.
  assert.equal(await B.page.locator(".burst").count(), 0);
});

test("after a reload the same reaction does not burst again", async () => {
  await A.page.reload();
  await open(A);
  await watchBursts(A.page);
  await A.page.waitForTimeout(4000);
  assert.equal(await burstSeen(A.page), false);
  assert.equal(await A.page.locator(".catchup").count(), 0);
});

test("with the emoji service out of reach the emoji bursts as text", async () => {
  await A.page.route(`${EMOJI_URL}/**`, (route) => route.abort("connectionrefused"));
  await A.page.reload();
  await open(A);
  // Reactions within 3 s of opening still count as from while away.
  await A.page.waitForTimeout(3500);
  await react(B.page, TEXTS[1], "🔥");
  const text = A.page.locator(".burst .burst-emoji.e0 .fx-emoji-text");
  await text.waitFor({ timeout: 15000 });
  assert.equal(await text.innerText(), "🔥");
  assert.equal(await A.page.locator(".burst svg").count(), 0);
  await screenshot(A.page, "reaction-burst-text");
  await A.page.locator(".burst").waitFor({ state: "detached", timeout: 6000 });
  await until(async () => (await forMe()).length === 0, "the watermark to pass the reaction");
  await A.page.unroute(`${EMOJI_URL}/**`);
});

test("a reaction made while Ada was away waits in the catch-up bar and bursts when she asks", async () => {
  await A.page.goto(`${APP_URL}/`);
  await react(B.page, TEXTS[2], "🙏");
  await until(async () => (await forMe()).length === 1, "the reaction to land");
  await open(A);
  await watchBursts(A.page);
  const pill = A.page.locator(".catchup .catchup-pill", { hasText: "message with reactions" });
  await pill.waitFor({ timeout: 15000 });
  assert.equal(await pill.locator(".catchup-n").innerText(), "1");
  // Not on its own.
  await A.page.waitForTimeout(2500);
  assert.equal(await burstSeen(A.page), false);
  await screenshot(A.page, "reaction-catch-up-bar");
  await pill.click();
  const burst = A.page.locator(".burst");
  await burst.waitFor({ timeout: 10000 });
  assert.equal(await burst.locator(".burst-by").innerText(), "Bo");
  await screenshot(A.page, "reaction-catch-up-burst");
  await burst.waitFor({ state: "detached", timeout: 6000 });
  await until(async () => (await forMe()).length === 0, "the watermark to pass the reaction");
  assert.equal(await pill.count(), 0);
});

test("with the gentle effect chosen the emoji pops as still text", async () => {
  const { activeId: companyId } = await adaApi.query("companies:mine", {});
  await adaApi.mutation("profiles:updateSettings", { companyId, reactionFx: "gentle" });
  // Bo moves his reaction on the first message: a new one.
  await react(B.page, TEXTS[0], "🔥");
  const slot = A.page.locator(".burst .burst-emoji.e0");
  await slot.locator(".burst-text").waitFor({ timeout: 15000 });
  assert.equal(await slot.innerText(), "🔥");
  assert.equal(await slot.locator(".fx-emoji").count(), 0);
  await screenshot(A.page, "reaction-burst-gentle");
  await A.page.locator(".burst").waitFor({ state: "detached", timeout: 4000 });
  await until(async () => (await forMe()).length === 0, "the watermark to pass the reaction");
  await adaApi.mutation("profiles:updateSettings", { companyId, reactionFx: "burst" });
});

test("under reduced motion a reaction is marked celebrated at once and nothing bursts", async () => {
  await A.page.emulateMedia({ reducedMotion: "reduce" });
  await watchBursts(A.page);
  await react(B.page, TEXTS[3], "👍");
  await row(A.page, TEXTS[3]).locator(".rx", { hasText: "👍 1" }).waitFor({ timeout: 15000 });
  await until(async () => (await forMe()).length === 0, "the watermark to pass the reaction");
  await A.page.waitForTimeout(1000);
  assert.equal(await burstSeen(A.page), false);
  await screenshot(A.page, "reaction-reduced-motion");
  await A.page.emulateMedia({ reducedMotion: "no-preference" });
});

test("no page errors on either side", () => {
  // The cut-off emoji service shows as failed loads on Ada's side only.
  assert.deepEqual(realErrors(A.errors).filter((e) => !/Failed to load resource/.test(e)), []);
  assert.deepEqual(realErrors(B.errors), []);
});
