// One person's notes in headless Chromium against the real backend: two messages
// noted, the notes page's search and links filter, a remark written, sealed and
// read back, and a note removed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson, screenshot, storedBytes } from "./browser.mjs";
import { clientAs, founder } from "./accountsDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.notes.${run}@korvel.test` };
const LINKED = `Spec draft https://docs.korvel.test/plan-${run}`;
const PLAIN = `Lunch moved to noon ${run}`;
const REMARK = `Bring the numbers ${run}`;

let A;
let adaApi;
const card = (text) => A.page.locator("article.note-card", { hasText: text });

test("two messages sent in a loop are noted", async () => {
  A = await openPerson();
  await founder(A.page, APP_URL, ada, "Korvel");
  adaApi = await clientAs(A.page, BACKEND_URL);
  const { activeId: companyId } = await adaApi.query("companies:mine", {});
  const spaceId = await adaApi.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [] });
  await A.page.goto(`${APP_URL}/s?id=${spaceId}`);
  const field = A.page.getByLabel("Message Plans");
  // fill waits until the field is enabled, which it is once the space's key is known
  for (const text of [LINKED, PLAIN]) {
    await field.fill(text, { timeout: 30000 });
    await field.press("Enter");
    await A.page.locator(".msg[data-mid]", { hasText: text }).waitFor({ timeout: 15000 });
  }
  const messages = await adaApi.query("messages:list", { spaceId });
  for (const m of messages) await adaApi.mutation("notes:save", { messageId: m._id });
});

test("the notes page lists, searches and filters the notes", async () => {
  await A.page.goto(`${APP_URL}/notes`);
  await card(PLAIN).waitFor({ timeout: 30000 });
  await card(LINKED).waitFor();
  await A.page.getByRole("tab", { name: /Links/ }).click();
  await card(PLAIN).waitFor({ state: "detached" });
  await card(LINKED).locator("a.msg-link").waitFor();
  await A.page.getByRole("tab", { name: /All/ }).click();
  await A.page.getByLabel("Search notes").fill("LUNCH");
  await card(LINKED).waitFor({ state: "detached" });
  await card(PLAIN).waitFor();
  await A.page.getByLabel("Search notes").fill("no such thing");
  await A.page.getByText("No notes match that search.").waitFor();
  await A.page.getByLabel("Search notes").fill("");
});

test("a remark is sealed, saved and read back; the stored bytes never hold it", async () => {
  await card(PLAIN).getByRole("button", { name: "Add remark" }).click();
  await A.page.getByLabel("Remark").fill(REMARK);
  await A.page.getByLabel("Remark").press("Control+Enter");
  await card(PLAIN).locator(".note-remark", { hasText: REMARK }).waitFor({ timeout: 15000 });
  await screenshot(A.page, "notes-page");
  assert.equal(storedBytes().includes(REMARK), false);
  await A.page.reload();
  await card(PLAIN).locator(".note-remark", { hasText: REMARK }).waitFor({ timeout: 30000 });
  await card(PLAIN).getByRole("button", { name: "Edit remark" }).waitFor();
});

test("a removed note leaves the page", async () => {
  await card(LINKED).getByRole("button", { name: "Remove" }).click();
  await card(LINKED).waitFor({ state: "detached", timeout: 15000 });
  await A.page.getByRole("tab", { name: /Links/ }).click();
  await A.page.getByText("None of your notes have links.").waitFor();
});
