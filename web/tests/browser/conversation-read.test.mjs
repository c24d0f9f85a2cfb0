// Two members and the read state of a conversation, in headless Chromium against
// the real backend: receipts, the divider where one stopped reading, the jump pill
// while scrolled up (and the read mark held until the end is in view), a linked
// message, and the motion classes with and without reduced motion.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson as person, realErrors, screenshot, settled } from "./browser.mjs";
import { twoInALoop } from "./accountsDriver.mjs";
import { openConversation } from "./conversationDriver.mjs";
import { pictureDiff } from "./pictures.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Quist", email: `ada.read.${run}@korvel.test` };
const bo = { name: "Bo Renner", email: `bo.read.${run}@korvel.test` };

const row = (page, text) => page.locator(".msg[data-mid]", { hasText: text });
let A;
let B;
let spaceId;
const open = (p) => openConversation(p.page, APP_URL, spaceId, "Read desk");
async function send(page, text) {
  const field = page.getByLabel("Message Read desk");
  await field.fill(text);
  await field.press("Enter");
  await row(page, text).locator(".sent-kivo.sent").waitFor({ timeout: 15000 });
}
const receipt = (page) => page.locator(".msg.mine .seen-btn").last();

test("two members open a loop", async () => {
  A = await person();
  B = await person();
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  spaceId = await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Quist", loop: "Read desk" });
  await open(A);
  await open(B);
});

test("the sender's receipt turns to seen once the other side has the end in view", async () => {
  await send(A.page, `morning ${run}`);
  await row(B.page, `morning ${run}`).waitFor({ timeout: 15000 });
  await receipt(A.page).filter({ hasText: "· Seen by Bo" }).waitFor({ timeout: 15000 });
  assert.equal(await receipt(A.page).getAttribute("title"), "See when each person read it");
  // Two texts of one author close together join into one run.
  await send(A.page, `second ${run}`);
  assert.match(await row(A.page, `second ${run}`).getAttribute("class"), /join-prev/);
});

test("messages in quick succession to a reader at the end: the last one is seen too", async () => {
  for (let i = 1; i <= 5; i++) await send(A.page, `quick ${i} ${run}`);
  await row(B.page, `quick 5 ${run}`).waitFor({ timeout: 15000 });
  await receipt(A.page).filter({ hasText: "· Seen by Bo" }).waitFor({ timeout: 15000 });
  assert.match(await A.page.locator(".msg.mine").last().innerText(), new RegExp(`quick 5 ${run}`));
});

test("a burst to a slow reader at the end: every message lands in order, the last in view, and it is seen", async () => {
  // The reader's page runs six times slower, so its frames are long and its updates come in together.
  const cdp = await B.page.context().newCDPSession(B.page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 6 });
  try {
    const field = A.page.getByLabel("Message Read desk");
    const texts = Array.from({ length: 20 }, (_, i) => `burst ${i} ${run}`);
    // As fast as Enter allows: the composer takes the next text once the last is stored.
    const sendButton = A.page.locator(".composer .send:not([disabled])");
    for (const text of texts) {
      await field.fill(text);
      await sendButton.waitFor({ timeout: 15000 });
      await field.press("Enter");
      await A.page.waitForFunction(() => document.querySelector(".composer textarea")?.value === "", null, { timeout: 15000 });
    }
    const last = texts.at(-1);
    await row(B.page, last).waitFor({ timeout: 30000 });
    const shown = await B.page.locator(".convo-scroll").evaluate((area) => {
      const rows = [...area.querySelectorAll(".msg[data-mid]")];
      return {
        texts: rows.map((r) => r.querySelector(".bubble")?.textContent ?? ""),
        below: rows.at(-1).getBoundingClientRect().bottom - area.getBoundingClientRect().bottom,
      };
    });
    assert.deepEqual(shown.texts.filter((t) => t.startsWith("burst ")), texts);
    assert.ok(shown.below <= 1, `the last row stands ${shown.below} px below the view`);
    await receipt(A.page).filter({ hasText: "· Seen by Bo" }).waitFor({ timeout: 30000 });
  } finally {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    await cdp.detach();
  }
});

test("on return the divider stands above the first message that came while away", async () => {
  await B.page.goto(`${APP_URL}/`);
  for (let i = 1; i <= 3; i++) await send(A.page, `away ${i} ${run}`);
  await open(B);
  const divider = B.page.getByRole("separator").filter({ hasText: "New since you were here" });
  await divider.waitFor();
  const next = await divider.evaluate((d) => d.nextElementSibling?.textContent ?? "");
  assert.match(next, new RegExp(`away 1 ${run}`));
  await B.page.locator(".catchup", { hasText: "While you were away" }).getByText("3").waitFor();
  await screenshot(B.page, "conversation-divider-wide-light");
});

test("while scrolled up, arrivals are counted in the pill and the read mark holds", async () => {
  // Enough history to scroll.
  for (let i = 0; i < 14; i++) await send(B.page, `filler ${i} ${run}\nline two\nline three`);
  await B.page.setViewportSize({ width: 1280, height: 560 });
  await B.page.locator(".convo-scroll").evaluate((el) => el.scrollTo({ top: 0 }));
  await B.page.waitForTimeout(300);
  const latest = `latest ${run}`;
  await send(A.page, `up 1 ${run}`);
  await send(A.page, latest);
  const pill = B.page.locator(".jump-pill");
  await pill.filter({ hasText: "↓ 2 new messages" }).waitFor({ timeout: 15000 });
  await screenshot(B.page, "conversation-jump-pill");
  // Bo has not seen them: Ada's receipt stays "Sent".
  await A.page.waitForTimeout(2500);
  assert.equal((await receipt(A.page).innerText()).trim(), "· Sent");
  await pill.click();
  await pill.waitFor({ state: "detached" });
  await receipt(A.page).filter({ hasText: "· Seen" }).waitFor({ timeout: 15000 });
  await B.page.setViewportSize({ width: 1280, height: 820 });
});

test("a linked message is brought into view once and leaves the address", async () => {
  const id = await row(B.page, `morning ${run}`).getAttribute("data-mid");
  await B.page.goto(`${APP_URL}/s?id=${spaceId}&m=${id}`);
  const target = row(B.page, `morning ${run}`);
  await target.waitFor({ timeout: 30000 });
  await B.page.waitForFunction(() => !location.search.includes("m="), null, { timeout: 15000 });
  await B.page.waitForFunction(
    (mid) => {
      const r = document.querySelector(`[data-mid="${mid}"]`)?.getBoundingClientRect();
      const a = document.querySelector(".convo-scroll")?.getBoundingClientRect();
      return r && a && r.top >= a.top && r.bottom <= a.bottom;
    },
    id,
    { timeout: 15000 },
  );
  await B.page.goto(`${APP_URL}/s?id=${spaceId}&m=missing`);
  await B.page.locator(".undo-bar", { hasText: "That message is further back than what's loaded here." }).waitFor({ timeout: 30000 });
});

test("a fresh message enters with motion, and with none under reduced motion", async () => {
  await open(B);
  await send(A.page, `fresh ${run}`);
  await row(B.page, `fresh ${run}`).and(B.page.locator(".msg.fresh")).waitFor({ timeout: 15000 });
  // Once it has entered, the bubble stands as drawn, with nothing kept running or in effect on it.
  await settled(B.page);
  const rest = await row(B.page, `fresh ${run}`).locator(".bubble").evaluate((el) => {
    const style = getComputedStyle(el);
    return { kept: el.getAnimations().length, transform: style.transform, opacity: style.opacity };
  });
  assert.deepEqual(rest, { kept: 0, transform: "none", opacity: "1" });
  await B.page.emulateMedia({ reducedMotion: "reduce" });
  await send(A.page, `still ${run}`);
  await row(B.page, `still ${run}`).waitFor({ timeout: 15000 });
  assert.doesNotMatch(await row(B.page, `still ${run}`).getAttribute("class"), /fresh/);
  await B.page.emulateMedia({ reducedMotion: null });
});

test("a send flies into its bubble and a delete shatters it, neither under reduced motion", async () => {
  const flew = A.page.waitForSelector(".send-flight", { state: "attached", timeout: 15000 });
  await send(A.page, `fly ${run}`);
  await flew;
  await row(A.page, `fly ${run}`).hover();
  await row(A.page, `fly ${run}`).getByRole("button", { name: "Delete message" }).click();
  await A.page.waitForSelector(".fx-layer .fx-strip", { state: "attached", timeout: 5000 });
  await A.page.locator(".bubble.deleted", { hasText: "You deleted this message" }).waitFor({ timeout: 15000 });
  await A.page.locator(".fx-layer").waitFor({ state: "detached", timeout: 5000 });

  await A.page.emulateMedia({ reducedMotion: "reduce" });
  await send(A.page, `calm ${run}`);
  await row(A.page, `calm ${run}`).hover();
  await row(A.page, `calm ${run}`).getByRole("button", { name: "Delete message" }).click();
  await A.page.locator(".bubble.deleted").nth(1).waitFor({ timeout: 15000 });
  assert.equal(await A.page.locator(".send-flight, .fx-layer").count(), 0);
  await A.page.emulateMedia({ reducedMotion: null });
});

// The panels' frost as the page had it with a live blur of what lies behind them.
const LIVE_FROST = `
.convo-main > .convo-hd { background: color-mix(in oklab, var(--ground) 72%, transparent) !important; backdrop-filter: blur(14px) saturate(1.2) !important; }
.convo-main .composer { backdrop-filter: blur(16px) saturate(1.3) !important; }
.convo-main > .convo-hd::before, .convo-main .composer::before { display: none !important; }
.convo-main > .convo-hd::after { top: auto !important; height: 1px !important; z-index: auto !important; opacity: .5 !important; background: linear-gradient(90deg, var(--sa), var(--sb), transparent) !important; }`;

test("the header and composer stay frosted over the conversation's glow, as a live blur drew them", async () => {
  const page = A.page;
  const box = (sel) => page.locator(sel).first().evaluate((e) => e.getBoundingClientRect().toJSON());
  for (const [scheme, w, h] of [["dark", 1280, 820], ["dark", 390, 800], ["light", 1280, 820]]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width: w, height: h });
    await settled(page);
    const [hd, list, composer] = [await box(".convo-main > .convo-hd"), await box(".convo-scroll"), await box(".convo-main .composer")];
    // What shows through the panels is the ground and its glow: the rows scroll between them.
    assert.ok(list.top >= hd.bottom - 0.5 && list.bottom <= composer.top + 0.5, `the list (${list.top}-${list.bottom}) runs under a panel (${hd.bottom}, ${composer.top})`);
    const clips = [hd, composer].map((r) => ({ x: r.x, y: r.y, width: r.width, height: r.height }));
    const now = [];
    for (const clip of clips) now.push(await page.screenshot({ clip, animations: "disabled", caret: "hide" }));
    const live = await page.addStyleTag({ content: LIVE_FROST });
    await settled(page);
    for (const [i, clip] of clips.entries()) {
      const ref = await page.screenshot({ clip, animations: "disabled", caret: "hide" });
      const d = await pictureDiff(page, now[i], ref);
      const what = `${i ? "composer" : "header"} ${scheme} ${w}px`;
      assert.ok(d.mean < 0.3 && d.max <= 8, `${what} differs from the live blur: ${d.mean.toFixed(2)} per channel on average, ${d.max} at most`);
    }
    if (scheme === "dark" && w > 700) {
      // The glow shows through: the header's right end (under the top-right glow) is tinted against its left.
      const right = await page.screenshot({ clip: { ...clips[0], x: hd.right - 40, width: 30, height: 6 } });
      const left = await page.screenshot({ clip: { ...clips[0], x: hd.x + 340, width: 30, height: 6 } });
      const glow = await pictureDiff(page, right, left);
      assert.ok(glow.mean > 3, "no glow shows through the header");
    }
    await live.evaluate((el) => el.remove());
  }
  await page.emulateMedia({ colorScheme: null });
  await page.setViewportSize({ width: 1280, height: 820 });
});

test("the page looks right wide and narrow, light and dark", async () => {
  for (const [scheme, w, h] of [["light", 1280, 820], ["dark", 1280, 820], ["light", 390, 800], ["dark", 390, 800]]) {
    await A.page.emulateMedia({ colorScheme: scheme });
    await A.page.setViewportSize({ width: w, height: h });
    await settled(A.page);
    await screenshot(A.page, `conversation-${w > 700 ? "wide" : "narrow"}-${scheme}`);
  }
  assert.deepEqual(realErrors(A.errors), []);
  assert.deepEqual(realErrors(B.errors), []);
});
