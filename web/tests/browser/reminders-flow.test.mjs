// Reminders in headless Chromium against the real backend: a message noted from the
// conversation's note sheet with a sealed remark and a reminder, the reminders page,
// two reminders falling due (the banner, one system notification each), a snooze
// from the banner and a completion from the page, and the sheet keeping a remark
// that it was not asked to change.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson, screenshot, settled, storedBytes } from "./browser.mjs";
import { clientAs, founder } from "./accountsDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.rem.${run}@korvel.test` };
const FIRST = `Ship the beta build ${run}`;
const SECOND = `Book the venue ${run}`;
const REMARK = `Check the store listing ${run}`;
// The server takes a reminder from a minute ahead, with half a minute's slack for the trip.
const SOON_MS = 40_000;

let A;
let adaApi;
let spaceId;
let companyId;
const card = (text) => A.page.locator("article.rem-card", { hasText: text });
const group = (label) => A.page.locator("section.rem-group", { has: A.page.locator(".rem-group-hd", { hasText: label }) });
const row = (text) => A.page.locator(".msg[data-mid]", { hasText: text });
const notesOf = async () => adaApi.query("notes:list", { companyId });
// Texts are sealed, so the server's rows are told apart by order: FIRST was sent first.
const noteOn = async (text) => {
  const messages = (await adaApi.query("messages:list", { spaceId })).sort((a, b) => a._creationTime - b._creationTime);
  const m = messages[[FIRST, SECOND].indexOf(text)];
  const notes = await notesOf();
  return { message: m, note: notes.find((n) => n.messageId === m?._id) ?? null };
};

test("a message is noted from the conversation with a sealed remark and a reminder", async () => {
  A = await openPerson();
  // System notifications are allowed and recorded instead of shown.
  await A.context.grantPermissions(["notifications"], { origin: APP_URL });
  await A.context.addInitScript(() => {
    const Real = window.Notification;
    window.__shown = [];
    class Recorded {
      static get permission() {
        return Real.permission;
      }
      static requestPermission() {
        return Real.requestPermission();
      }
      constructor(title, options = {}) {
        window.__shown.push({ title, body: options.body, tag: options.tag });
        this.onclick = null;
      }
      close() {}
    }
    window.Notification = Recorded;
  });
  await founder(A.page, APP_URL, ada, "Korvel");
  adaApi = await clientAs(A.page, BACKEND_URL);
  ({ activeId: companyId } = await adaApi.query("companies:mine", {}));
  spaceId = await adaApi.mutation("spaces:create", { companyId, kind: "loop", name: "Launch", memberIds: [] });
  await A.page.goto(`${APP_URL}/s?id=${spaceId}`);
  const field = A.page.getByLabel("Message Launch");
  for (const text of [FIRST, SECOND]) {
    await field.fill(text, { timeout: 30000 });
    await field.press("Enter");
    await row(text).waitFor({ timeout: 15000 });
  }

  await row(FIRST).hover();
  await row(FIRST).getByRole("button", { name: "Note this message", exact: true }).click();
  const sheet = A.page.getByRole("dialog", { name: "Note this message" });
  await sheet.waitFor();
  await sheet.getByText(`“${FIRST}”`).waitFor();
  await sheet.getByLabel(/Remark/).fill(REMARK);
  // The two-step picker: a day, then the wheels; closed again without choosing.
  await sheet.getByRole("button", { name: /^Pick a date & time/ }).click();
  const dtp = sheet.getByRole("group", { name: "Pick a date and time" });
  await dtp.locator(".dtp-day.on .dtp-kivo").waitFor();
  await settled(A.page); // the step's entrance
  await screenshot(A.page, "note-sheet-date");
  await dtp.getByRole("button", { name: "Next", exact: true }).click();
  await dtp.getByRole("listbox", { name: "Hour" }).waitFor();
  await dtp.getByRole("listbox", { name: "Minute" }).getByRole("option", { name: "30", exact: true }).click();
  await dtp.getByText(/We'll nudge you .*:30/).waitFor();
  await settled(A.page);
  await screenshot(A.page, "note-sheet-time");
  await sheet.getByRole("button", { name: /^Pick a date & time/ }).click();
  await dtp.waitFor({ state: "detached" });
  await sheet.getByRole("button", { name: /^Tomorrow morning/ }).click();
  await sheet.getByText(/We'll nudge you Tomorrow, 09:00/).waitFor();
  await screenshot(A.page, "note-sheet");
  await sheet.getByRole("button", { name: "Set reminder" }).click();
  await sheet.waitFor({ state: "detached" });
  await A.page.getByText("Saved — we'll nudge you").waitFor();
  await row(FIRST).locator(".note-tag").waitFor();

  const { note } = await noteOn(FIRST);
  assert.ok(note.remarkEnc, "the remark is stored sealed");
  assert.equal(note.remark, undefined);
  assert.equal(storedBytes().includes(REMARK), false);
  // The sheet asked for the permission, already granted here: nothing undecided to ask.
  assert.equal(await A.page.evaluate(() => Notification.permission), "granted");
});

test("the reminders page lists it under Tomorrow with the opened remark", async () => {
  await A.page.goto(`${APP_URL}/reminders`);
  await group("Tomorrow").locator("article.rem-card", { hasText: FIRST }).waitFor({ timeout: 30000 });
  await card(FIRST).locator(".rem-remark", { hasText: REMARK }).waitFor({ timeout: 15000 });
  await A.page.getByText("1 coming up").first().waitFor();
  await screenshot(A.page, "reminders-light");
});

test("two reminders fall due: the banner, one notification each, snooze and done", async () => {
  const first = (await noteOn(FIRST)).note;
  const { message: secondMessage } = await noteOn(SECOND);
  const secondId = await adaApi.mutation("notes:save", { messageId: secondMessage._id });
  const at = Date.now() + SOON_MS;
  await adaApi.mutation("notes:setReminder", { noteId: first._id, remindAt: at });
  await adaApi.mutation("notes:setReminder", { noteId: secondId, remindAt: at + 1000 });
  await group("Later today").locator("article.rem-card", { hasText: SECOND }).waitFor({ timeout: 15000 });

  // The backend turns both due at their times; the banner shows the first with "+1".
  const banner = A.page.getByRole("region", { name: "Reminders" }).first();
  await banner.locator(".nudge-count", { hasText: "+1" }).waitFor({ timeout: SOON_MS + 45_000 });
  await banner.locator(".nudge-line", { hasText: FIRST }).waitFor({ timeout: 15000 });
  await group("Due now").locator("article.rem-card.due", { hasText: SECOND }).waitFor({ timeout: 35_000 });
  // The page mounts two banners (rail and top bar); each reminder is announced once all the same.
  const byTag = async () => {
    const shown = await A.page.evaluate(() => window.__shown);
    return [...new Map(shown.map((n) => [n.tag, [n.title, n.body, n.tag]])).values()];
  };
  await A.page.waitForFunction(() => new Set(window.__shown.map((n) => n.tag)).size >= 2, null, { timeout: 15000 });
  await A.page.waitForTimeout(500);
  const perBanner = (await A.page.evaluate(() => window.__shown)).length;
  assert.equal(perBanner, 2, "one notification per reminder");
  assert.deepEqual(
    (await byTag()).sort((a, b) => a[2].localeCompare(b[2])),
    [
      ["⏰ Reminder from your notes", REMARK, `korvel-reminder-${first._id}`],
      ["⏰ Reminder from your notes", SECOND, `korvel-reminder-${secondId}`],
    ].sort((a, b) => a[2].localeCompare(b[2])),
  );
  await banner.locator(".nudge-expand").click();
  await banner.locator(".nudge-remark", { hasText: REMARK }).waitFor();
  await screenshot(A.page, "reminders-due-banner");
  await A.page.emulateMedia({ colorScheme: "dark" });
  await screenshot(A.page, "reminders-due-dark");
  await A.page.emulateMedia({ colorScheme: "light" });

  // Snoozed an hour: off the banner, back among the later ones.
  await banner.getByRole("button", { name: "In 1 hour" }).click();
  await banner.locator(".nudge-line", { hasText: SECOND }).waitFor({ timeout: 15000 });
  await banner.locator(".nudge-count").waitFor({ state: "detached" });
  await A.page.locator("section.rem-group:not(:has(.rem-group-hd.due)) article.rem-card", { hasText: FIRST }).waitFor({ timeout: 15000 });

  // One due: the rail's link shows the whole word beside its badge, and the page's header
  // keeps its tile off its bottom line.
  const link = A.page.locator("a.rail-page", { hasText: "Reminders" });
  await link.locator(".badge", { hasText: /^1$/ }).waitFor();
  // Measured, not read from the rounded scroll width: a name half a pixel too wide ends in "…".
  const name = await link.locator(".rail-page-name").evaluate((el) => {
    const pen = document.createElement("canvas").getContext("2d");
    pen.font = getComputedStyle(el).font;
    return { text: el.textContent, cut: pen.measureText(el.textContent).width > el.getBoundingClientRect().width };
  });
  assert.deepEqual(name, { text: "Reminders", cut: false });
  const header = A.page.locator(".page-hd");
  const [hd, tile] = await Promise.all([header.boundingBox(), header.locator(".space-tile").boundingBox()]);
  assert.ok(hd.y + hd.height - (tile.y + tile.height) >= 8, `the tile ends ${hd.y + hd.height - (tile.y + tile.height)} px above the line`);
  assert.notEqual(await header.locator(".space-tile").evaluate((el) => getComputedStyle(el).borderRadius), "0px");

  // Phone width: the top bar's banner and the page's cards; the top bar instead of the header.
  await A.page.setViewportSize({ width: 390, height: 800 });
  await A.page.locator(".phone-top .nudges").waitFor();
  assert.equal(await header.isVisible(), false);
  await screenshot(A.page, "reminders-phone");
  await A.page.setViewportSize({ width: 1280, height: 820 });
  await header.waitFor();

  // Done on the page's card: it leaves the page and the banner.
  await card(SECOND).getByRole("button", { name: "Done" }).click();
  await card(SECOND).waitFor({ state: "detached", timeout: 15000 });
  await A.page.locator(".nudges").first().waitFor({ state: "detached", timeout: 15000 });
  assert.deepEqual(await adaApi.query("notes:dueReminders", {}), []);
  // No banner announced the same reminders again.
  assert.equal((await A.page.evaluate(() => window.__shown)).length, perBanner);
});

test("re-opening the sheet only to remove the reminder keeps the remark", async () => {
  await A.page.goto(`${APP_URL}/s?id=${spaceId}`);
  await row(FIRST).hover();
  await row(FIRST).getByRole("button", { name: "Edit your note", exact: true }).click();
  const sheet = A.page.getByRole("dialog", { name: "Edit note" });
  await sheet.waitFor();
  await sheet.getByRole("button", { name: "No reminder" }).click();
  await sheet.getByRole("button", { name: "Save", exact: true }).click();
  await A.page.getByText("Note updated").waitFor();
  const { note } = await noteOn(FIRST);
  assert.equal(note.remindAt, null);
  assert.ok(note.remarkEnc, "the remark is still there");

  // Escape closes the sheet.
  await row(FIRST).hover();
  await row(FIRST).getByRole("button", { name: "Edit your note", exact: true }).click();
  await A.page.getByRole("dialog", { name: "Edit note" }).waitFor();
  await A.page.keyboard.press("Escape");
  await A.page.getByRole("dialog", { name: "Edit note" }).waitFor({ state: "detached" });
  assert.deepEqual(A.errors, []);
});
