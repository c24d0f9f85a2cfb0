// Receipts in a commons too big to show each read mark at once: in headless Chromium
// against the real backend, a reader's mark reaches the sender a moment later. The
// reader's own mark reaches their page with that same copy, a second at most after it
// moved: what is new on opening the page, and after a long absence, still follows it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ConvexHttpClient } from "convex/browser";
import { makeFunctionReference } from "convex/server";
import { APP_URL, BACKEND_URL, openPerson as person, realErrors, screenshot } from "./browser.mjs";
import { clientAs, PASSWORD, twoInALoop } from "./accountsDriver.mjs";
import { openConversation } from "./conversationDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Quist", email: `ada.crowd.${run}@korvel.test` };
const bo = { name: "Bo Renner", email: `bo.crowd.${run}@korvel.test` };
// With Ada and Bo, more than the 50 members of a space whose marks show at once.
const CROWD = 49;

const row = (page, text) => page.locator(".msg[data-mid]", { hasText: text });
const receipt = (page) => page.locator(".msg.mine .seen-btn").last();
let A;
let B;
let commonsId;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// The copy of everyone's marks is made within a second of a mark; a little more for a busy machine.
const COPY_LAG_MS = 2_000;
// What comes up to 3 s after a page opens still counts as new there.
const OPENING_GRACE_MS = 3_000;
const divider = (page) => page.getByRole("separator").filter({ hasText: "New since you were here" });
const open = (p) => openConversation(p.page, APP_URL, commonsId, "Everyone");

// Lets the test hide the reader's page and show it again, as switching away from the window does.
const VISIBILITY = `(() => {
  let state = "visible";
  Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get: () => state });
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => state === "hidden" });
  window.__show = (next) => { state = next; document.dispatchEvent(new Event("visibilitychange")); };
})();`;

async function send(text) {
  const field = A.page.getByLabel("Message Everyone");
  await field.fill(text);
  await field.press("Enter");
  await row(A.page, text).locator(".sent-kivo.sent").waitFor({ timeout: 15000 });
}

/** A member who signed up and joined through the invitation, without a page of their own. */
async function crowdMember(i, code) {
  const client = new ConvexHttpClient(BACKEND_URL);
  const email = `crowd.${i}.${run}@korvel.test`;
  const { tokens } = await client.action(makeFunctionReference("auth:signIn"), {
    provider: "password",
    params: { email, password: PASSWORD, flow: "signUp", name: `Crowd ${i}` },
  });
  client.setAuth(tokens.token);
  await client.mutation(makeFunctionReference("invites:accept"), { code });
}

test("two members and a crowd share a commons", async () => {
  A = await person();
  B = await person();
  await B.context.addInitScript(VISIBILITY);
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Crowd", loop: "Side desk" });
  const api = await clientAs(A.page, BACKEND_URL);
  const { activeId: companyId } = await api.query("companies:mine", {});
  const [{ code }] = await api.query("invites:list", { companyId });
  for (let i = 0; i < CROWD; i++) await crowdMember(i, code);
  commonsId = await api.mutation("spaces:create", { companyId, kind: "commons", name: "Everyone" });
  await openConversation(A.page, APP_URL, commonsId, "Everyone");
  await openConversation(B.page, APP_URL, commonsId, "Everyone");
});

test("the sender's receipt turns to seen by the reader, and again for the next message", async () => {
  for (const text of [`hello all ${run}`, `and again ${run}`]) {
    const field = A.page.getByLabel("Message Everyone");
    await field.fill(text);
    await field.press("Enter");
    await row(A.page, text).locator(".sent-kivo.sent").waitFor({ timeout: 15000 });
    await row(B.page, text).waitFor({ timeout: 15000 });
    await receipt(A.page).filter({ hasText: "· Seen by Bo" }).waitFor({ timeout: 15000 });
    assert.match(await A.page.locator(".msg.mine").last().innerText(), new RegExp(text));
  }
  await screenshot(A.page, "commons-receipt-seen");
  assert.deepEqual(realErrors(A.errors), []);
  assert.deepEqual(realErrors(B.errors), []);
});

test("on return the divider stands above the first message that came while away, and opening again later shows none", async () => {
  await B.page.goto(`${APP_URL}/`);
  await pause(COPY_LAG_MS);
  for (const n of [1, 2]) await send(`away ${n} ${run}`);
  await open(B);
  await divider(B.page).waitFor({ timeout: 15000 });
  assert.match(await divider(B.page).evaluate((d) => d.nextElementSibling?.textContent ?? ""), new RegExp(`away 1 ${run}`));
  await B.page.locator(".catchup", { hasText: "While you were away" }).locator(".catchup-n", { hasText: "2" }).waitFor();
  await screenshot(B.page, "commons-divider-on-return");

  // Opening the page read both; 5 s later they are not new again.
  await B.page.goto(`${APP_URL}/`);
  await pause(5_000);
  await open(B);
  await row(B.page, `away 2 ${run}`).waitFor();
  await pause(500);
  assert.equal(await divider(B.page).count(), 0);
  assert.equal(await B.page.locator(".catchup").count(), 0);
});

test("after more than 30 s hidden, what came meanwhile is new again", async () => {
  // Past the opening's grace (the page was opened by the test before), so nothing sent now is new yet.
  await pause(Math.max(COPY_LAG_MS, OPENING_GRACE_MS + 1_000));
  await B.page.evaluate(() => window.__show("hidden"));
  const hiddenAt = Date.now();
  for (const n of [1, 2]) await send(`while hidden ${n} ${run}`);
  await row(B.page, `while hidden 2 ${run}`).waitFor({ timeout: 15000 });
  assert.equal(await divider(B.page).count(), 0, "nothing is new before the page comes back");
  await pause(31_000 - (Date.now() - hiddenAt));
  await B.page.evaluate(() => window.__show("visible"));
  await divider(B.page).waitFor({ timeout: 15000 });
  assert.match(await divider(B.page).evaluate((d) => d.nextElementSibling?.textContent ?? ""), new RegExp(`while hidden 1 ${run}`));
  await B.page.locator(".catchup", { hasText: "While you were away" }).locator(".catchup-n", { hasText: "2" }).waitFor();
  await screenshot(B.page, "commons-rearmed-after-absence");
  assert.deepEqual(realErrors(A.errors), []);
  assert.deepEqual(realErrors(B.errors), []);
});
