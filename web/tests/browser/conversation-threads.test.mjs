// Two members and the overlays of a conversation, in headless Chromium against the
// real backend: a thread answered on one side shows live on the other with the
// chip's counts and the "New replies" divider; the seen-by sheet lists who has not
// read a message, then the exact time the other side read it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson as person, realErrors, screenshot, settled } from "./browser.mjs";
import { twoInALoop } from "./accountsDriver.mjs";
import { openConversation } from "./conversationDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Quist", email: `ada.thread.${run}@korvel.test` };
const bo = { name: "Bo Renner", email: `bo.thread.${run}@korvel.test` };
const LOOP = "Thread desk";

const row = (page, text) => page.locator(".msg[data-mid]", { hasText: text });
const chip = (page, text) => row(page, text).locator(".thread-chip");
const panel = (page) => page.locator("aside.thread-panel");
const sheet = (page) => page.getByRole("dialog");
let A;
let B;
let spaceId;
const open = (p) => openConversation(p.page, APP_URL, spaceId, LOOP);
async function send(page, text) {
  const field = page.getByLabel(`Message ${LOOP}`);
  await field.fill(text);
  await field.press("Enter");
  await row(page, text).locator(".sent-kivo.sent").waitFor({ timeout: 15000 });
}
async function reply(page, text) {
  const field = panel(page).getByLabel("Reply in thread");
  await field.fill(text);
  await field.press("Enter");
  await panel(page).locator(".thread-row", { hasText: text }).waitFor({ timeout: 15000 });
}
const question = `question ${run}`;

test("two members open a loop", async () => {
  A = await person();
  B = await person();
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  spaceId = await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Quist", loop: LOOP });
  await open(A);
  await open(B);
  await send(A.page, question);
  await row(B.page, question).waitFor({ timeout: 15000 });
});

test("a reply in a thread shows live on the other side, in the chip and as new", async () => {
  await row(B.page, question).hover();
  await row(B.page, question).getByRole("button", { name: "Reply in thread" }).click();
  await panel(B.page).waitFor();
  assert.equal(await panel(B.page).getAttribute("aria-label"), "Thread");
  // The parent stands above the replies.
  await panel(B.page).locator(".thread-parent", { hasText: question }).waitFor({ timeout: 15000 });
  await reply(B.page, `answer ${run}`);

  // Ada's list shows the chip with the count and the replier, marked new.
  await chip(A.page, question).filter({ hasText: "1 reply" }).waitFor({ timeout: 15000 });
  assert.match(await chip(A.page, question).getAttribute("class"), /has-new/);
  assert.equal(await chip(A.page, question).locator(".seen-avs > *").count(), 1);
  // Bo's own reply is not new to Bo, and never became a row of the main list.
  await chip(B.page, question).filter({ hasText: "1 reply" }).waitFor({ timeout: 15000 });
  assert.doesNotMatch(await chip(B.page, question).getAttribute("class"), /has-new/);
  assert.equal(await row(B.page, `answer ${run}`).count(), 0);

  // Opening it: the divider stands above Bo's reply, and the badge counts it. The reply
  // was never opened on this page: it shows once its box has opened, never as "…".
  await A.page.evaluate(() => {
    window.__replyTexts = [];
    new MutationObserver(() => {
      for (const b of document.querySelectorAll("aside.thread-panel .thread-row .bubble")) window.__replyTexts.push(b.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await chip(A.page, question).click();
  const divider = panel(A.page).getByRole("separator").filter({ hasText: "New replies" });
  await divider.waitFor({ timeout: 15000 });
  assert.match(await divider.evaluate((d) => d.nextElementSibling?.textContent ?? ""), new RegExp(`answer ${run}`));
  const texts = await A.page.evaluate(() => window.__replyTexts);
  assert.ok(texts.some((t) => t.includes(`answer ${run}`)), texts.join(" | "));
  assert.deepEqual(texts.filter((t) => t === "…"), []);
  assert.equal(await panel(A.page).locator(".thread-new-count").innerText(), "1 new reply");
  await panel(A.page).locator(".bubble.glow", { hasText: `answer ${run}` }).waitFor();
  await screenshot(A.page, "thread-new-replies-wide-light");
  // Once opened it is no longer new.
  assert.doesNotMatch(await chip(A.page, question).getAttribute("class"), /has-new/);
});

test("answering back reaches the open panel on the other side; both chips count two", async () => {
  await reply(A.page, `thanks ${run}`);
  await panel(B.page).locator(".thread-row", { hasText: `thanks ${run}` }).waitFor({ timeout: 15000 });
  for (const p of [A, B]) await chip(p.page, question).filter({ hasText: "2 replies" }).waitFor({ timeout: 15000 });
  assert.equal(await chip(A.page, question).locator(".seen-avs > *").count(), 2);
});

test("Escape closes the panel; opened again, nothing in it is new", async () => {
  await A.page.keyboard.press("Escape");
  await panel(A.page).waitFor({ state: "detached" });
  await chip(A.page, question).click();
  await panel(A.page).locator(".thread-row", { hasText: `thanks ${run}` }).waitFor({ timeout: 15000 });
  assert.equal(await panel(A.page).locator(".thread-divider, .thread-new-count").count(), 0);
  await panel(A.page).getByRole("button", { name: "Close thread" }).click();
  await panel(A.page).waitFor({ state: "detached" });
});

test("a thread answered while away shows in the catch-up bar and opens at its new replies", async () => {
  await B.page.goto(`${APP_URL}/notes`);
  await chip(A.page, question).click();
  await reply(A.page, `while away ${run}`);
  await A.page.keyboard.press("Escape");
  await panel(A.page).waitFor({ state: "detached" });

  await open(B);
  const pill = B.page.locator(".catchup .catchup-pill", { hasText: "thread with new replies" });
  await pill.waitFor({ timeout: 15000 });
  assert.match(await chip(B.page, question).getAttribute("class"), /has-new/);
  await pill.click();
  // New are Ada's replies after Bo's read mark; replies read in an open panel do
  // not move the mark, so the one Bo saw live counts again.
  const divider = panel(B.page).getByRole("separator").filter({ hasText: "New replies" });
  await divider.waitFor({ timeout: 15000 });
  assert.match(await divider.evaluate((d) => d.nextElementSibling?.textContent ?? ""), new RegExp(`thanks ${run}`));
  assert.equal(await panel(B.page).locator(".thread-new-count").innerText(), "2 new replies");
  assert.equal(await panel(B.page).locator(".bubble.glow", { hasText: `while away ${run}` }).count(), 1);
  // Opened, the thread leaves the bar and the chip.
  await pill.waitFor({ state: "detached" });
  assert.doesNotMatch(await chip(B.page, question).getAttribute("class"), /has-new/);
});

test("seen-by lists who has not read a message yet, then the exact time they read it", async () => {
  // Away on the notes page (the home page of a wide window opens a conversation).
  await B.page.goto(`${APP_URL}/notes`);
  const text = `seen check ${run}`;
  await send(A.page, text);
  const receipt = row(A.page, text).locator(".seen-btn");
  await receipt.filter({ hasText: "· Sent" }).waitFor({ timeout: 15000 });
  await receipt.click();
  await sheet(A.page).locator("#readers-title", { hasText: "Not seen yet" }).waitFor({ timeout: 15000 });
  const pending = sheet(A.page).locator(".reader.pending", { hasText: "Bo Renner" });
  await pending.waitFor();
  assert.equal(await pending.locator(".reader-time").innerText(), "—");
  await sheet(A.page).locator(".modal-quote", { hasText: text }).waitFor({ timeout: 15000 });
  await screenshot(A.page, "seen-by-not-yet-wide-light");

  // Bo comes back and reads it; the open sheet follows live.
  const before = Date.now();
  assert.equal(await sheet(A.page).locator(".reader.pending").count(), 1, "nobody read it while away");
  await open(B);
  await sheet(A.page).locator("#readers-title", { hasText: "Seen by 1" }).waitFor({ timeout: 15000 });
  const after = Date.now();
  const time = sheet(A.page).locator(".reader:not(.pending) time.reader-time");
  assert.equal(await time.innerText(), "Just now");
  const readAt = Date.parse(await time.getAttribute("datetime"));
  assert.ok(readAt >= before - 1000 && readAt <= after, `read at ${readAt}, expected within ${before}..${after}`);
  assert.equal(await sheet(A.page).locator(".reader.pending").count(), 0);
  await screenshot(A.page, "seen-by-wide-light");

  await A.page.keyboard.press("Escape");
  await sheet(A.page).waitFor({ state: "detached" });
  await receipt.filter({ hasText: "· Seen by Bo" }).waitFor({ timeout: 15000 });
});

test("one Escape closes a sheet and the thread panel under it", async () => {
  await chip(A.page, question).click();
  await panel(A.page).waitFor();
  await row(A.page, `seen check ${run}`).locator(".seen-btn").click();
  await sheet(A.page).waitFor();
  await A.page.keyboard.press("Escape");
  await sheet(A.page).waitFor({ state: "detached" });
  await panel(A.page).waitFor({ state: "detached" });
});

test("the panel and the sheet look right wide and on a phone, light and dark", async () => {
  for (const [scheme, w, h] of [["light", 1280, 820], ["dark", 1280, 820], ["light", 390, 800], ["dark", 390, 800]]) {
    const size = w > 700 ? "wide" : "phone";
    await A.page.emulateMedia({ colorScheme: scheme });
    await A.page.setViewportSize({ width: w, height: h });
    await chip(A.page, question).click();
    await panel(A.page).locator(".thread-row", { hasText: `thanks ${run}` }).waitFor({ timeout: 15000 });
    await settled(A.page);
    await screenshot(A.page, `thread-${size}-${scheme}`);
    await A.page.keyboard.press("Escape");
    await panel(A.page).waitFor({ state: "detached" });
    await row(A.page, `seen check ${run}`).locator(".seen-btn").click();
    await sheet(A.page).locator(".reader").first().waitFor({ timeout: 15000 });
    await settled(A.page);
    await screenshot(A.page, `seen-by-${size}-${scheme}`);
    await A.page.keyboard.press("Escape");
    await sheet(A.page).waitFor({ state: "detached" });
  }
  assert.deepEqual(realErrors(A.errors), []);
  assert.deepEqual(realErrors(B.errors), []);
});

test("a wide message's action bar stays inside the list, beside the rail and beside the open thread", async () => {
  const wide = (who) => `${who}: ${"a long line that runs across the whole column ".repeat(5)}${run}`;
  await A.page.emulateMedia({ colorScheme: "light" });
  await A.page.setViewportSize({ width: 1000, height: 820 });
  await send(A.page, wide("mine"));
  await send(B.page, wide("theirs"));
  await row(A.page, wide("theirs")).waitFor({ timeout: 15000 });
  // Hovered, the bar is wholly inside the list, and its first button takes the press.
  const check = async (text, shot) => {
    await row(A.page, text).scrollIntoViewIfNeeded();
    await row(A.page, text).hover();
    const bar = row(A.page, text).locator(".msg-actions");
    await settled(A.page);
    const [b, list] = await Promise.all([bar.boundingBox(), A.page.locator(".convo-main .convo-scroll").boundingBox()]);
    assert.ok(b.x >= list.x && b.x + b.width <= list.x + list.width, `${shot}: bar ${b.x}–${b.x + b.width}, list ${list.x}–${list.x + list.width}`);
    await screenshot(A.page, shot);
    await bar.getByRole("button", { name: "React 👍" }).click({ timeout: 5000 });
    await row(A.page, text).locator(".rx.mine").waitFor({ timeout: 15000 });
    await row(A.page, text).hover();
    await bar.getByRole("button", { name: "React 👍" }).click({ timeout: 5000 });
    await row(A.page, text).locator(".rx.mine").waitFor({ state: "detached", timeout: 15000 });
  };
  await check(wide("mine"), "action-bar-mine-1000");
  await check(wide("theirs"), "action-bar-theirs-1000");

  await A.page.setViewportSize({ width: 1280, height: 820 });
  await chip(A.page, question).click();
  await panel(A.page).waitFor();
  await check(wide("mine"), "action-bar-mine-thread-1280");
  await check(wide("theirs"), "action-bar-theirs-thread-1280");
  await A.page.keyboard.press("Escape");
});
