// The settings sheet in headless Chromium against the real backend: each preference
// shows at once and survives a reload; a cropped photo reaches another member's
// screen live and goes again; locking and signing out. Screenshots light and dark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson, screenshot } from "./browser.mjs";
import { clientAs, founder, joiner } from "./accountsDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.settings.${run}@korvel.test` };
const bo = { name: "Bo Sterling", email: `bo.settings.${run}@korvel.test` };
const PASSPHRASE = "plum orchid lantern 42";
// A 40 × 20 PNG, red on the left and blue on the right: wider than the square it is cropped to.
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d49484452000000280000001408020000007024e8ec0000002949444154789c63f86f23473692b3f94f366218b578d4e2518b472d1eb578d4e2518b472d1e39160300075b365d682168770000000049454e44ae426082",
  "hex",
);

const person = openPerson;

const sheet = (page) => page.getByRole("dialog", { name: "Settings" });
const navItem = (page, title) => sheet(page).locator(".settings-nav-item", { hasText: title });
async function openSettings(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).first().click();
  await sheet(page).waitFor();
}
const summary = (page, title) => navItem(page, title).locator(".settings-nav-text span").textContent();

let A;
let B;

test("two members of one company", async () => {
  A = await person();
  B = await person();
  await founder(A.page, APP_URL, ada, "Korvel");
  const adaApi = await clientAs(A.page, BACKEND_URL);
  const { activeId: companyId } = await adaApi.query("companies:mine", {});
  await adaApi.mutation("invites:create", { companyId });
  const [{ code }] = await adaApi.query("invites:list", { companyId });
  await joiner(B.page, APP_URL, bo, code);
});

test("each preference shows at once and survives a reload", async () => {
  const { page } = A;
  await page.goto(APP_URL + "/");
  await openSettings(page);
  assert.equal(await summary(page, "Appearance"), "100% text · Kivo shape");
  assert.equal(await summary(page, "Sounds"), "Ripple · taps on");

  await navItem(page, "Appearance").click();
  await page.getByRole("button", { name: "Larger text" }).click();
  await page.getByRole("radio", { name: "Pebble" }).click();
  // Shown before the answer could matter: the preview and the summary follow at once.
  const convo = page.locator(".size-preview");
  await page.waitForFunction(() => document.querySelector(".size-preview")?.style.getPropertyValue("--fs") === "1.08");
  assert.equal(await convo.getAttribute("data-shape"), "pebble");
  assert.equal(await summary(page, "Appearance"), "108% text · Pebble shape");
  await screenshot(page, "settings-appearance-light");

  await navItem(page, "Reactions").click();
  await page.getByRole("radio", { name: /Subtle/ }).click();
  assert.equal(await summary(page, "Reactions"), "Subtle");
  await navItem(page, "Sounds").click();
  await page.getByRole("radio", { name: "Dew" }).click();
  await page.getByRole("switch", { name: "Tap sound" }).click();
  assert.equal(await summary(page, "Sounds"), "Dew · taps off");
  await page.getByRole("radio", { name: "Dew" }).waitFor();
  await screenshot(page, "settings-sounds-light");

  // Saved on the backend: a fresh page reads them back.
  const api = await clientAs(page, BACKEND_URL);
  const { activeId: companyId } = await api.query("companies:mine", {});
  await waitFor(async () => (await api.query("profiles:me", { companyId }))?.tapSound === false);
  await page.reload();
  await openSettings(page);
  assert.equal(await summary(page, "Appearance"), "108% text · Pebble shape");
  assert.equal(await summary(page, "Reactions"), "Subtle");
  assert.equal(await summary(page, "Sounds"), "Dew · taps off");
  assert.deepEqual(await api.query("profiles:me", { companyId }).then((p) => [p.textSize, p.shape, p.reactionFx, p.notifySound, p.tapSound]), [
    108,
    "pebble",
    "gentle",
    "kivo4",
    false,
  ]);
});

async function waitFor(check, ms = 15000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("a cropped photo reaches the other member's screen live, and goes again", async () => {
  const { page } = A;
  // Bo watches the company's people.
  await B.page.goto(APP_URL + "/");
  await openSettings(B.page);
  await navItem(B.page, "Company").click();
  const adaOnBo = B.page.locator("li", { hasText: "Ada Lind" }).locator(".av");
  await adaOnBo.first().waitFor();
  assert.equal(await adaOnBo.first().locator("img").count(), 0);

  await navItem(page, "Profile").click();
  await page.locator(".photo-pick input[type=file]").setInputFiles({ name: "me.png", mimeType: "image/png", buffer: PNG });
  const cropper = page.getByRole("dialog", { name: "Position your photo" });
  await cropper.waitFor();
  const use = cropper.getByRole("button", { name: "Use photo" });
  await page.waitForFunction(() => !document.querySelector(".crop-actions .btn-primary")?.disabled);
  // A drag and a wheel step work the stage; the picture stays over it.
  const box = await page.locator(".crop-stage").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  await page.mouse.wheel(0, -320);
  await screenshot(page, "settings-cropper-light");
  await use.click();
  await page.getByRole("status").filter({ hasText: "Photo updated" }).waitFor({ timeout: 20000 });
  await page.locator(".photo-disc img.av-img").waitFor();
  await adaOnBo.first().locator("img").waitFor({ timeout: 15000 });
  // The stored photo is the cropped 512 × 512 JPEG.
  const src = await adaOnBo.first().locator("img").getAttribute("src");
  const size = await B.page.evaluate(async (url) => {
    const blob = await (await fetch(url)).blob();
    const bitmap = await createImageBitmap(blob);
    return [blob.type, bitmap.width, bitmap.height];
  }, src);
  assert.deepEqual(size, ["image/jpeg", 512, 512]);
  await screenshot(page, "settings-profile-light");

  await page.getByRole("button", { name: "Remove" }).click();
  await page.getByRole("status").filter({ hasText: "Photo removed" }).waitFor();
  await B.page.waitForFunction(() => [...document.querySelectorAll("li")].some((li) => li.textContent.includes("Ada Lind") && !li.querySelector("img.av-img")));
});

test("dark: the sheet in the system's dark scheme", async () => {
  const { page } = A;
  await page.emulateMedia({ colorScheme: "dark" });
  await navItem(page, "Reactions").click();
  await screenshot(page, "settings-reactions-dark");
  await navItem(page, "Appearance").click();
  await screenshot(page, "settings-appearance-dark");
  await navItem(page, "Privacy").click();
  await page.locator(".enc-fp code").waitFor();
  await screenshot(page, "settings-privacy-dark");
  // A phone-sized window: the pane has a way back to the list, which opens with the user's card.
  await page.setViewportSize({ width: 390, height: 800 });
  await page.getByRole("button", { name: "All settings" }).click();
  await sheet(page).locator(".settings-me", { hasText: "@ada" }).waitFor();
  await screenshot(page, "settings-phone-list-dark");
  await page.emulateMedia({ colorScheme: "light" });
  await navItem(page, "Sounds").click();
  await screenshot(page, "settings-phone-sounds-light");
  await page.keyboard.press("Escape");
  await sheet(page).locator(".settings-me").waitFor();
  await page.setViewportSize({ width: 1280, height: 820 });
  await navItem(page, "Privacy").click();
});

test("lock shows the unlock screen; sign out leaves for sign-in", async () => {
  const { page, errors } = A;
  await page.getByRole("button", { name: "Lock this device" }).click();
  const field = page.getByLabel("Encryption passphrase");
  await field.waitFor({ timeout: 15000 });
  await field.fill(PASSPHRASE);
  await page.getByRole("button", { name: /^Unlock/ }).click();
  await openSettings(page);
  await navItem(page, "Account").click();
  assert.match(await sheet(page).textContent(), /You're signed in as Ada Lind \(@ada\)\./);
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.waitForURL(APP_URL + "/signin**", { timeout: 15000 });
  assert.deepEqual(errors.filter((e) => !/Failed to load resource/.test(e)), []);
});
