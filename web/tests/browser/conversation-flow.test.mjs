// Two members talking in a loop, in headless Chromium against the real backend:
// mentions, live delivery, typing, edit, delete and undo, reactions, the table,
// sealed images and files both ways, a failed upload; then a scan of everything
// the backend stored for the texts, the file name and the file bytes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { APP_URL, BACKEND_URL, openPerson, screenshot, storedBytes } from "./browser.mjs";
import { twoInALoop } from "./accountsDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.convo.${run}@korvel.test` };
const bo = { name: "Bo Sterling", email: `bo.convo.${run}@korvel.test` };
const FIRST = `Hello @bo there ${run}`;
const EDITED = `Hello again, edited ${run}`;
const FILE_NAME = `quarterly-${run}.csv`;
const FILE_BYTES = Buffer.from(`region,total\nnorth-${run},1234567\n`.repeat(40));
// A tiny valid PNG (1×1, one red pixel).
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc000000301010018dd8db00000000049454e44ae426082",
  "hex",
);

const person = openPerson;

const row = (page, text) => page.locator(".msg[data-mid]", { hasText: text });
// The action bar shows while the row is pointed at.
async function act(page, text, label) {
  await row(page, text).hover();
  await row(page, text).getByRole("button", { name: label, exact: true }).click();
}
const title = (page, name) => page.locator(".convo-name", { hasText: name });
let A;
let B;
let spaceId;

test("two members open the same loop; the first key is made and shared on the spot", async () => {
  A = await person();
  B = await person();
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  spaceId = await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Korvel", loop: "Launch desk" });

  await A.page.goto(`${APP_URL}/s?id=${spaceId}`);
  await title(A.page, "Launch desk").waitFor({ timeout: 30000 });
  await B.page.goto(`${APP_URL}/s?id=${spaceId}`);
  await title(B.page, "Launch desk").waitFor({ timeout: 30000 });
  // Bo's field opens once Ada's page has made the key and granted it to him.
  await B.page.waitForFunction(() => document.querySelector(".composer textarea")?.disabled === false, null, { timeout: 30000 });
});

test("a mention picked from the list is sent sealed and arrives live, mentioning the other side", async () => {
  const field = A.page.getByLabel("Message Launch desk");
  await field.fill("Hello @b");
  await A.page.locator(".picker-row", { hasText: "Bo Sterling" }).waitFor();
  await screenshot(A.page, "conversation-mention-picker");
  await field.press("Enter");
  assert.equal(await field.inputValue(), "Hello @bo ");
  await field.pressSequentially(`there ${run}`);
  await field.press("Enter");
  assert.equal(await field.inputValue(), "");
  await row(A.page, FIRST).waitFor();
  await row(B.page, FIRST).locator(".bubble.mention-me .mention.self", { hasText: "@bo" }).waitFor({ timeout: 15000 });
  assert.equal(await row(A.page, FIRST).locator(".mention.self").count(), 0);
});

test("typing shows on the other side", async () => {
  await B.page.getByLabel("Message Launch desk").pressSequentially("thinking");
  await A.page.locator(".typing-row", { hasText: "Bo Sterling is typing" }).waitFor({ timeout: 15000 });
  await B.page.getByLabel("Message Launch desk").fill("");
});

test("an edit shows on both sides, marked edited", async () => {
  await act(A.page, FIRST, "Edit message");
  const editor = A.page.locator("textarea.edit-field");
  await editor.fill(EDITED);
  await editor.press("Enter");
  await row(B.page, EDITED).locator(".msg-meta", { hasText: "edited" }).waitFor({ timeout: 15000 });
  await row(A.page, EDITED).locator(".msg-foot", { hasText: "edited" }).waitFor();
});

test("a delete can be undone once it is stored", async () => {
  await act(A.page, EDITED, "Delete message");
  await B.page.locator(".bubble.deleted", { hasText: "Message deleted" }).waitFor({ timeout: 15000 });
  await A.page.locator(".bubble.deleted", { hasText: "You deleted this message" }).waitFor();
  const undo = A.page.getByRole("button", { name: "Undo" });
  await A.page.waitForFunction(() => {
    const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Undo");
    return b && !b.disabled;
  });
  await screenshot(A.page, "conversation-undo");
  await undo.click();
  await row(B.page, EDITED).waitFor({ timeout: 15000 });
});

test("the action bar of a pointed row shows whole where it reaches past the row's top edge, on both sides", async () => {
  // A second line right after the first joins it: its row is short at the top, and its bar reaches above it.
  const field = A.page.getByLabel("Message Launch desk");
  for (const text of [`first line ${run}`, `joined line ${run}`]) {
    await field.fill(text);
    await field.press("Enter");
  }
  for (const page of [A.page, B.page]) {
    const joined = row(page, `joined line ${run}`);
    await joined.and(page.locator(".join-prev")).waitFor({ timeout: 15000 });
    await joined.hover();
    const bar = joined.locator(".msg-actions");
    await page.waitForFunction((el) => getComputedStyle(el).opacity === "1", await bar.elementHandle());
    const hit = await bar.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const top = el.closest(".msg").getBoundingClientRect().top;
      const probe = document.elementFromPoint(box.left + box.width / 2, box.top + 3);
      return { above: box.top < top, onBar: el.contains(probe) };
    });
    assert.deepEqual(hit, { above: true, onBar: true }, "the bar's top is shown and takes the pointer");
  }
});

test("a reaction and the table show on the other side", async () => {
  await act(B.page, EDITED, "React 👍");
  await row(A.page, EDITED).locator(".rx", { hasText: "👍 1" }).waitFor({ timeout: 15000 });
  await act(A.page, EDITED, "Put on the table");
  await B.page.getByRole("region", { name: "On the table" }).getByText(EDITED).waitFor({ timeout: 15000 });
  await row(B.page, EDITED).locator(".table-tag").waitFor();
});

test("an image and a file are sealed, shared, and opened on the other side", async () => {
  await A.page.getByTestId("composer-files").setInputFiles([
    { name: "dot.png", mimeType: "image/png", buffer: PNG },
    { name: FILE_NAME, mimeType: "text/csv", buffer: FILE_BYTES },
  ]);
  const image = B.page.locator("img.bubble-media");
  await image.waitFor({ timeout: 30000 });
  assert.match(await image.getAttribute("src"), /^blob:/);
  assert.equal(await image.getAttribute("alt"), "dot.png");
  assert.equal(await image.evaluate((img) => img.decode().then(() => img.naturalWidth)), 1);
  const tile = B.page.locator(".file-bubble", { hasText: FILE_NAME });
  await tile.waitFor({ timeout: 30000 });
  assert.equal(await tile.locator(".file-tile").innerText(), "CSV");
  const [download] = await Promise.all([B.page.waitForEvent("download"), tile.click()]);
  assert.equal(download.suggestedFilename(), FILE_NAME);
  assert.deepEqual(readFileSync(await download.path()), FILE_BYTES);
  await screenshot(B.page, "conversation-files");
  await screenshot(A.page, "conversation-sender");
});

test("a send while the backend is out of reach waits as pending and arrives once it is back", async () => {
  // Every socket of Ada's page goes through here, so the test can cut them all.
  let down = false;
  const open = new Set();
  await A.page.routeWebSocket(/\/api\/.*\/sync/, (ws) => {
    if (down) return void ws.close();
    ws.connectToServer();
    open.add(ws);
  });
  await A.page.reload();
  await title(A.page, "Launch desk").waitFor({ timeout: 30000 });
  await A.page.waitForFunction(() => document.querySelector(".composer textarea")?.disabled === false);
  down = true;
  for (const ws of open) await ws.close();
  const text = `sent while cut off ${run}`;
  const field = A.page.getByLabel("Message Launch desk");
  await field.fill(text);
  await field.press("Enter");
  await row(A.page, text).locator(".msg-foot", { hasText: "Sending…" }).waitFor();
  await screenshot(A.page, "conversation-pending");
  down = false;
  await row(B.page, text).waitFor({ timeout: 30000 });
  await row(A.page, text).locator(".msg-foot", { hasText: "Sending…" }).waitFor({ state: "detached", timeout: 30000 });
  assert.equal(await row(A.page, text).count(), 1);
  await A.page.unrouteAll({ behavior: "ignoreErrors" });
});

test("a failed upload says so and leaves the text being typed alone", async () => {
  await A.page.route("**/api/storage/upload**", (route) => route.fulfill({ status: 500, body: "down" }));
  const field = A.page.getByLabel("Message Launch desk");
  await field.fill("still here");
  await A.page.getByTestId("composer-files").setInputFiles([{ name: "x.txt", mimeType: "text/plain", buffer: Buffer.from("x") }]);
  await A.page.getByRole("alert").getByText("Upload failed (500)").waitFor({ timeout: 15000 });
  assert.equal(await field.inputValue(), "still here");
  await A.page.unroute("**/api/storage/upload**");
  assert.deepEqual(A.errors.filter((e) => !/status of 500|WebSocket/.test(e)), []);
  assert.deepEqual(B.errors, []);
});

test("the backend's stored data holds no message text, file name or file bytes in the clear", async () => {
  const stored = storedBytes();
  assert.ok(stored.includes(Buffer.from("Launch desk")), "the run's space is stored");
  const needles = [
    ["the first text", FIRST],
    ["the edited text", EDITED],
    ["the file name", FILE_NAME],
    ["the file's bytes", FILE_BYTES.subarray(0, 40)],
    ["a line of the file", `north-${run}`],
  ];
  for (const [what, needle] of needles) {
    for (const bytes of [Buffer.from(needle), Buffer.from(String(needle), "utf16le")]) {
      assert.equal(stored.includes(bytes), false, `found ${what} in the backend's data`);
    }
  }
});
