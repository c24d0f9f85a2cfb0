// Two colleagues start conversations as new users would, in headless Chromium
// against the real backend: the rail of each follows live, narrow and wide.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, launchBrowser, watchErrors, screenshot, settled } from "./browser.mjs";
import { clientAs, founder, joiner } from "./accountsDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.spaces.${run}@korvel.test` };
const bo = { name: "Bo Brask", email: `bo.spaces.${run}@korvel.test` };

const browsers = [];
after(async () => {
  for (const b of browsers) await b.close();
});
async function person(viewport) {
  const context = await launchBrowser();
  browsers.push(context);
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  return { page, errors: watchErrors(page) };
}
const WIDE = { width: 1280, height: 820 };
const NARROW = { width: 390, height: 844 };

async function shoot(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await settled(page);
    await screenshot(page, `spaces-${name}-${scheme}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

const railNames = (page) => page.locator("nav.rail .rail-item").evaluateAll((rows) => rows.map((r) => r.querySelector("span.truncate")?.textContent));

let A; // Ada, admin, wide
let B; // Bo, member, narrow

test("the founder meets an empty rail and starts a duet, a loop and a commons", async () => {
  A = await person(WIDE);
  await founder(A.page, APP_URL, ada, "Korvel");
  const me = await clientAs(A.page, BACKEND_URL);
  const { activeId: companyId } = await me.query("companies:mine", {});
  await me.mutation("invites:create", { companyId });
  const [{ code }] = await me.query("invites:list", { companyId });

  B = await person(NARROW);
  await joiner(B.page, APP_URL, bo, code);
  await B.page.locator(".rail-none", { hasText: "You are not in any conversations yet." }).waitFor();

  const page = A.page;
  await page.goto(APP_URL + "/");
  await page.getByRole("heading", { name: "Nothing here yet" }).waitFor();
  await page.getByText("Start a loop for a class, campus or project").waitFor();
  await shoot(page, "wide-empty");

  // The create menu offers all three to an admin.
  await page.getByRole("button", { name: "New", exact: true }).click();
  assert.deepEqual(await page.getByRole("menuitem").allInnerTexts(), [
    "New duet\nA private one-to-one",
    "New loop\nA group with a purpose",
    "New commons\nA space for everyone",
  ]);
  await page.getByRole("menuitem", { name: /New duet/ }).click();
  const dialog = page.getByRole("dialog", { name: "New duet" });
  await dialog.getByRole("button", { name: /Bo Brask/ }).waitFor();
  // Ada is never offered herself.
  assert.equal(await dialog.getByRole("button", { name: /Ada Lind/ }).count(), 0);
  await shoot(page, "duet-dialog");
  await dialog.getByLabel("Search people").fill("bo");
  await dialog.getByLabel("Search people").press("Enter");
  // The home page may take the user on before the dialog's own navigation: both lead into the new duet.
  await page.waitForURL(/\/s\?id=/);
  assert.equal(await page.getByRole("dialog").count(), 0);

  await page.getByRole("button", { name: "New loop" }).click();
  const loop = page.getByRole("dialog", { name: "New loop" });
  const start = loop.getByRole("button", { name: /^Start loop/ });
  await loop.getByLabel("Name").fill("   ");
  assert.equal(await start.isDisabled(), true);
  await loop.getByLabel("Name").fill("Planning");
  await loop.getByLabel("Purpose").fill("Dates and rooms for term two");
  await loop.getByRole("button", { name: /Bo Brask/ }).click();
  assert.equal(await start.innerText(), "Start loop with 2");
  await loop.getByText("Add people · 1 added").waitFor();
  await shoot(page, "loop-dialog");
  await start.click();
  await page.waitForURL(/\/s\?id=.+&from=loop$/);

  await page.getByRole("button", { name: "New commons" }).click();
  const commons = page.getByRole("dialog", { name: "New commons" });
  await commons.getByText("Everyone on the team (2 people) will be in it.").waitFor();
  await commons.getByLabel("Name").fill("Announcements");
  await commons.getByRole("button", { name: "Start commons" }).click();
  await page.waitForURL(/\/s\?id=.+&from=commons$/);
  const commonsId = new URL(page.url()).searchParams.get("id");

  // Sections in their order, the open space highlighted.
  await page.locator(".rail-item.on", { hasText: "Announcements" }).waitFor();
  assert.deepEqual(await railNames(page), ["Announcements", "Planning", "Bo Brask"]);
  await shoot(page, "wide-rail");
  // The home page on a wide screen goes straight into the first conversation.
  await page.goto(APP_URL + "/");
  await page.waitForURL(`${APP_URL}/s?id=${commonsId}`);
  assert.deepEqual(A.errors, []);
});

test("the colleague's narrow rail followed live; chips, search and tabs filter", async () => {
  const { page, errors } = B;
  // No reload: the list arrived while the page stood open.
  await page.locator(".rail-item", { hasText: "Announcements" }).waitFor();
  assert.deepEqual(await railNames(page), ["Announcements", "Planning", "Ada Lind"]);
  assert.deepEqual(await page.locator(".rail-item .rail-kind").allInnerTexts(), ["COMMONS", "LOOP"]);
  await page.getByText("No messages yet").first().waitFor();
  await shoot(page, "narrow-home");

  await page.getByRole("radio", { name: "Loops" }).click();
  assert.deepEqual(await railNames(page), ["Planning"]);
  await page.getByRole("radio", { name: "@ Mentions" }).click();
  await page.getByText("No one has mentioned you lately.").waitFor();
  await page.getByRole("radio", { name: "All" }).click();
  await page.getByLabel("Search conversations").fill("ADA");
  assert.deepEqual(await railNames(page), ["Ada Lind"]);
  await page.getByLabel("Search conversations").fill("no messages");
  assert.equal((await railNames(page)).length, 3);
  await page.getByLabel("Search conversations").fill("zebra");
  await page.getByText("Nothing matches “zebra”.").waitFor();
  await page.getByRole("button", { name: "Clear search" }).click();

  // A member may not start a commons: the floating menu offers duets and loops only.
  await page.getByRole("button", { name: "New", exact: true }).click();
  assert.deepEqual(await page.getByRole("menuitem").allInnerTexts(), ["New duet\nA private one-to-one", "New loop\nA group with a purpose"]);
  await page.keyboard.press("Escape");
  assert.equal(await page.getByRole("menu").count(), 0);

  // The tab bar: Loops shows that section only, and its own button.
  const tabs = page.getByRole("navigation", { name: "Sections" });
  await tabs.getByRole("link", { name: "Loops" }).click();
  await page.waitForURL(APP_URL + "/?tab=loop");
  assert.deepEqual(await railNames(page), ["Planning"]);
  await page.getByRole("button", { name: "New loop" }).waitFor();
  assert.equal(await tabs.getByRole("link", { name: "Loops" }).getAttribute("aria-current"), "page");
  await shoot(page, "narrow-tab-loop");
  await tabs.getByRole("link", { name: "Commons" }).click();
  await page.waitForURL(APP_URL + "/?tab=commons");
  // No commons to start for a member: no floating button on this tab.
  assert.equal(await page.locator(".fab").count(), 0);
  assert.deepEqual(errors, []);
});

test("the details page shows the loop's people, its maker and its privacy", async () => {
  const { page, errors } = B;
  await page.goto(APP_URL + "/?tab=loop");
  const href = await page.locator(".rail-item", { hasText: "Planning" }).getAttribute("href");
  const id = new URLSearchParams(href.split("?")[1]).get("id");
  await page.goto(`${APP_URL}/info?id=${id}&from=notes`);
  await page.getByRole("heading", { name: "Planning" }).waitFor();
  await page.getByText("Loop details").waitFor();
  const people = page.locator(".info-people li");
  await people.first().waitFor();
  assert.deepEqual(await people.locator("b").allInnerTexts(), ["Ada Lind", "Bo Brask · You"]);
  assert.equal(await page.locator(".info-role").innerText(), "Admin");
  await page.getByText("Only the people in this Loop can read it.", { exact: false }).waitFor();
  await page.getByText("You haven't saved anything from this conversation yet.").waitFor();
  assert.equal(await page.getByRole("link", { name: "Back to the conversation" }).getAttribute("href"), `/s?id=${id}&from=notes`);
  await shoot(page, "narrow-info");

  await page.setViewportSize(WIDE);
  await page.locator("nav.rail").waitFor({ state: "visible" });
  await shoot(page, "wide-info");
  await page.goto(`${APP_URL}/info?id=${id}x`);
  await page.getByText("This conversation isn't available.").waitFor();
  await page.goto(`${APP_URL}/info`);
  await page.waitForURL(/\/s\?id=/);
  assert.deepEqual(errors, []);
});

test("from a wide conversation the details page keeps its back link and counts who is here alike", async () => {
  const { page, errors } = A;
  const href = await page.locator(".rail-item", { hasText: "Planning" }).getAttribute("href");
  await page.goto(APP_URL + href);
  // The viewer is one of the members here, on both pages.
  const sub = page.locator(".convo-hd .convo-sub", { hasText: /^2 in the loop · [1-9]\d* here now$/ });
  await sub.waitFor({ timeout: 15000 });
  const inHeader = Number(/· (\d+) here now/.exec(await sub.innerText())[1]);
  await page.locator(".convo-hd .convo-who").click();
  await page.waitForURL(/\/info\?id=/);
  await page.getByText("Loop details").waitFor();
  const back = page.getByRole("link", { name: "Back to the conversation" });
  assert.equal(await back.isVisible(), true, "the back link shows after an in-app arrival");
  const figure = page.locator(".info-stats > div", { has: page.locator("small", { hasText: "here now" }) }).locator("b");
  assert.equal(Number(await figure.innerText()), inHeader);
  await shoot(page, "wide-info-from-conversation");
  await back.click();
  await page.waitForURL(/\/s\?id=/);
  await page.locator(".convo-hd .convo-who").waitFor();
  assert.deepEqual(errors, []);
});

test("a company name of the full 60 characters ends in an ellipsis and leaves the rail's buttons in it", async () => {
  const { page, errors } = A;
  const me = await clientAs(page, BACKEND_URL);
  const { activeId: companyId } = await me.query("companies:mine", {});
  const name = "Analytical Engines and Difference Machines of North Korvelia";
  assert.equal(name.length, 60);
  await me.mutation("companies:rename", { companyId, name });
  const rail = page.locator("nav.rail");
  await rail.locator(".co-name", { hasText: name }).waitFor({ timeout: 15000 });
  const look = await rail.evaluate((nav) => {
    const box = (el) => el.getBoundingClientRect();
    const co = nav.querySelector(".co-name");
    return {
      sideways: nav.scrollWidth > nav.clientWidth,
      newInside: box(nav.querySelector(".rail-new")).right <= box(nav).right,
      nameCut: co.scrollWidth > co.clientWidth,
      ellipsis: getComputedStyle(co).textOverflow,
    };
  });
  assert.deepEqual(look, { sideways: false, newInside: true, nameCut: true, ellipsis: "ellipsis" });
  await shoot(page, "wide-long-company");
  await me.mutation("companies:rename", { companyId, name: "Korvel" });
  assert.deepEqual(errors, []);
});
