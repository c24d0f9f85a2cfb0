// Someone leaves a loop's company, in headless Chromium against the real backend:
// the loop's key is retired, the next message is sealed under a new version that
// only the people who remain hold, and they still read what was said before.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson, screenshot, until } from "./browser.mjs";
import { clientAs, twoInALoop } from "./accountsDriver.mjs";
import { openConversation } from "./conversationDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.rotate.${run}@korvel.test` };
const bo = { name: "Bo Sterling", email: `bo.rotate.${run}@korvel.test` };
const BEFORE = `Said while Bo was here ${run}`;
const AFTER = `Said after Bo left ${run}`;
const LOOP = "Rotation desk";

const row = (page, text) => page.locator(".msg[data-mid]", { hasText: text });

test("after a member is removed, the next message uses a new key version; the one who remains reads old and new", async () => {
  const A = await openPerson();
  const B = await openPerson();
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  const spaceId = await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Korvel", loop: LOOP });
  await openConversation(A.page, APP_URL, spaceId, LOOP);
  await openConversation(B.page, APP_URL, spaceId, LOOP);

  const field = A.page.getByLabel(`Message ${LOOP}`);
  await field.fill(BEFORE);
  await field.press("Enter");
  await row(B.page, BEFORE).waitFor({ timeout: 20000 });

  const adaApi = await clientAs(A.page, BACKEND_URL);
  const boApi = await clientAs(B.page, BACKEND_URL);
  const { activeId: companyId } = await adaApi.query("companies:mine", {});
  const boId = (await boApi.query("keys:status", {})).userId;
  await adaApi.mutation("companies:removeMember", { companyId, userId: boId });
  assert.deepEqual(await boApi.query("keys:mine", {}), []);
  assert.equal(await boApi.query("keys:space", { spaceId }), null);

  // Ada's open page learns the key was retired and makes the next version on the spot.
  const state = await until(() => adaApi.query("keys:space", { spaceId }), (s) => s.version === 2);
  assert.equal(state.iHaveIt, true);
  await field.fill(AFTER);
  await field.press("Enter");
  await row(A.page, AFTER).locator(".bubble").waitFor({ timeout: 20000 });
  const boxes = await until(
    async () => (await adaApi.query("messages:list", { spaceId })).map((m) => m.enc?.v),
    (v) => v.length === 2,
  );
  assert.deepEqual(boxes, [1, 2]);

  // A fresh page of Ada's opens both versions from her grants.
  await A.page.reload();
  await openConversation(A.page, APP_URL, spaceId, LOOP);
  await row(A.page, BEFORE).getByText(BEFORE).waitFor({ timeout: 20000 });
  await row(A.page, AFTER).getByText(AFTER).waitFor({ timeout: 20000 });
  assert.equal(await A.page.locator(".msg[data-mid] .sealed").count(), 0);
  await screenshot(A.page, "key-rotation-after-removal");
});
