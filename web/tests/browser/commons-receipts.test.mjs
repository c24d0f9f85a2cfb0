// Receipts in a commons too big to show each read mark at once: in headless Chromium
// against the real backend, a reader's mark reaches the sender a moment later.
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
