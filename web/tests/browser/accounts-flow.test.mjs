// A new team's first minutes, in headless Chromium against the real backend:
// sign up, start a company, onboard, invite by link, join from a signed-out
// browser, follow a switch in a second window, revoke, leave.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, launchBrowser, watchErrors, screenshot, settled } from "./browser.mjs";
import { clientAs, PASSWORD, signIn, signUp } from "./accountsDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.${run}@korvel.test` };
const bo = { name: "Bo Brask", email: `bo.${run}@korvel.test` };
const cy = { name: "Cy Moss", email: `cy.${run}@korvel.test` };

let browsers = [];
async function person() {
  const context = await launchBrowser();
  browsers.push(context);
  const page = await context.newPage();
  return { context, page, errors: watchErrors(page) };
}
before(() => {});
after(async () => {
  for (const b of browsers) await b.close();
});

async function shoot(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await settled(page);
    await screenshot(page, `accounts-${name}-${scheme}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

let adaSide;
let linkCode;
const PASSPHRASE = "plum orchid lantern 42";

test("a new user signs up, starts a company and onboards", async () => {
  adaSide = await person();
  const { page } = adaSide;
  await page.goto(APP_URL + "/signin");
  await page.getByRole("heading", { name: "Sign in" }).waitFor();
  await shoot(page, "signin");
  await signUp(page, APP_URL, { ...ada, next: "/welcome" });
  await page.getByRole("heading", { name: "Set up your company" }).waitFor();
  await shoot(page, "company-setup");

  // A blank name cannot be sent.
  const create = page.getByRole("button", { name: "Create company" });
  await page.getByPlaceholder("e.g. Korvel").fill("   ");
  assert.equal(await create.isDisabled(), true);
  await page.getByPlaceholder("e.g. Korvel").fill("Korvel");
  await page.getByPlaceholder("e.g. Operations").fill("  Operations ");
  await create.click();

  await page.getByRole("heading", { name: "Welcome to Kivo" }).waitFor();
  const nameField = page.getByLabel("Your name");
  await page.waitForFunction(() => document.querySelector(".onboard-card input")?.value === "Ada Lind");
  assert.equal(await page.getByPlaceholder("e.g. Academics").inputValue(), "Operations");
  await shoot(page, "welcome-step1");
  // Clearing the name disables Continue and shows "?" in the avatar.
  await nameField.fill("");
  assert.equal(await page.getByRole("button", { name: "Continue" }).isDisabled(), true);
  assert.equal(await page.locator(".onboard-card .av").innerText(), "?");
  await nameField.fill("Ada Lind");
  await nameField.press("Enter");

  await page.getByRole("heading", { name: "Pick how messages look" }).waitFor();
  assert.equal(await page.getByRole("radio").count(), 6);
  await page.getByRole("radio", { name: /Leaf/ }).click();
  assert.equal(await page.getByRole("radio", { name: /Leaf/ }).getAttribute("aria-checked"), "true");
  await shoot(page, "welcome-step2");
  // A device without the account key goes on to the key step before finishing.
  await page.getByRole("button", { name: "Continue" }).click();
  await page.locator(".tag", { hasText: "Step 3 of 3" }).waitFor();
  await page.getByLabel("Encryption passphrase").fill(PASSPHRASE);
  await page.getByLabel("Type it again").fill(PASSPHRASE);
  await page.getByText("I understand no one can reset this passphrase for me.").click();
  await page.getByRole("button", { name: "Turn on encryption" }).click();
  await page.waitForURL(APP_URL + "/");

  const me = await clientAs(page, BACKEND_URL);
  const { companies, activeId } = await me.query("companies:mine", {});
  assert.equal(companies.length, 1);
  assert.deepEqual([companies[0].name, companies[0].role, activeId], ["Korvel", "admin", companies[0]._id]);
  const profile = await me.query("profiles:me", { companyId: activeId });
  assert.equal(profile.shape, "leaf");
  assert.ok(profile.onboardedAt > 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("kivo.company")), activeId);
  assert.deepEqual(adaSide.errors, []);
});

test("a signed-out visitor opens the link, signs up and joins", async () => {
  const me = await clientAs(adaSide.page, BACKEND_URL);
  const { activeId } = await me.query("companies:mine", {});
  await me.mutation("invites:create", { companyId: activeId });
  [{ code: linkCode }] = await me.query("invites:list", { companyId: activeId });

  const { page, errors } = await person();
  // The link as shared, typed in lower case with a trailing blank.
  await page.goto(`${APP_URL}/join?invite=${linkCode.toLowerCase()}%20`);
  await page.getByText("You've been invited to").waitFor();
  assert.equal(await page.locator(".join-company b").innerText(), "Korvel");
  assert.equal(await page.locator(".nc-note").innerText(), "You'll come straight back here afterwards.");
  await shoot(page, "join-signed-out");
  await page.getByRole("button", { name: "Sign in to join" }).click();
  await page.waitForURL(/\/signin\?next=/);
  assert.equal(new URL(page.url()).searchParams.get("next"), `/join?invite=${linkCode}`);

  await page.getByRole("button", { name: "No account? Create one" }).click();
  await page.getByPlaceholder("Your name").fill(bo.name);
  await page.getByPlaceholder("you@korvel.com").fill(bo.email);
  await page.getByPlaceholder("Password").fill(PASSWORD);
  await page.getByRole("button", { name: "Create account" }).click();
  await page.waitForURL(`${APP_URL}/join?invite=${linkCode}`);
  // A reload keeps the invitation: it travels as `invite`, which the auth client leaves alone.
  await page.reload();
  const join = page.getByRole("button", { name: "Join Korvel" });
  await join.waitFor();
  await shoot(page, "join-signed-in");
  await join.click();
  await page.waitForURL(APP_URL + "/");
  const bob = await clientAs(page, BACKEND_URL);
  const mine = await bob.query("companies:mine", {});
  assert.deepEqual(mine.companies.map((c) => [c.name, c.role]), [["Korvel", "member"]]);
  assert.equal(await page.evaluate(() => localStorage.getItem("kivo.company")), mine.activeId);
  // Opening the link again as a member goes straight home.
  await page.goto(`${APP_URL}/join?invite=${linkCode}`);
  await page.waitForURL(APP_URL + "/");
  assert.deepEqual(errors, []);
});

test("a second window follows a company switch", async () => {
  const { context, page, errors } = await person();
  await signUp(page, APP_URL, { ...cy, next: "/welcome" });
  await page.getByPlaceholder("e.g. Korvel").fill("Moss Studio");
  await page.getByPlaceholder("e.g. Operations").fill("Design");
  await page.getByRole("button", { name: "Create company" }).click();
  await page.getByRole("heading", { name: "Welcome to Kivo" }).waitFor();

  const other = await context.newPage();
  const otherErrors = watchErrors(other);
  await other.goto(APP_URL + "/welcome");
  await other.getByRole("heading", { name: "Welcome to Kivo" }).waitFor();
  await other.waitForFunction(() => document.querySelectorAll(".onboard-card input")[1]?.value === "Design");

  // Joining Korvel in the first window switches both.
  await page.goto(`${APP_URL}/join?invite=${linkCode}`);
  await page.getByRole("button", { name: "Join Korvel" }).click();
  await page.waitForURL(APP_URL + "/");
  await other.waitForFunction(() => document.querySelectorAll(".onboard-card input")[1]?.value === "", null, { timeout: 5000 });
  assert.deepEqual([...errors, ...otherErrors], []);
});

test("the admin promotes and revokes; an open join page turns to the problem at once", async () => {
  const me = await clientAs(adaSide.page, BACKEND_URL);
  const { activeId: companyId } = await me.query("companies:mine", {});
  const people = await me.query("companies:members", { companyId });
  assert.deepEqual(people.map((p) => p.name), ["Ada Lind", "Bo Brask", "Cy Moss"]);
  const boId = people.find((p) => p.name === "Bo Brask").userId;
  await me.mutation("companies:setRole", { companyId, userId: boId, role: "admin" });
  assert.equal((await me.query("companies:get", { companyId })).adminCount, 2);

  const inviteId = await me.mutation("invites:create", { companyId, email: "dee@korvel.test" });
  const code = (await me.query("invites:list", { companyId })).find((i) => i._id === inviteId).code;
  const { page, errors } = await person();
  await page.goto(`${APP_URL}/join?invite=${code}`);
  await page.getByText("This invitation is for dee@korvel.test — sign in with that address.").waitFor();
  await me.mutation("invites:revoke", { inviteId });
  await page.getByRole("heading", { name: "This invitation didn't work" }).waitFor();
  assert.equal(await page.locator(".nc-sub").innerText(), "That invitation was withdrawn.");
  await shoot(page, "join-problem");
  await page.goto(`${APP_URL}/join`);
  await page.getByRole("heading", { name: "Enter your invitation code" }).waitFor();
  await page.getByLabel("Invitation code").fill("abcd234xyz");
  assert.equal(await page.getByLabel("Invitation code").inputValue(), "ABCD234XYZ");
  await shoot(page, "join-entry");
  await page.getByText("That invitation link isn't valid. Ask whoever sent it for a new one.").waitFor();
  assert.deepEqual(errors, []);
});

test("the last admin cannot leave while others stay; a member can", async () => {
  const me = await clientAs(adaSide.page, BACKEND_URL);
  const { activeId: companyId } = await me.query("companies:mine", {});
  const people = await me.query("companies:members", { companyId });
  const id = (name) => people.find((p) => p.name === name).userId;
  await me.mutation("companies:setRole", { companyId, userId: id("Bo Brask"), role: "member" });
  await assert.rejects(me.mutation("companies:removeMember", { companyId, userId: id("Ada Lind") }), /only admin/);
  await me.mutation("companies:removeMember", { companyId, userId: id("Cy Moss") });
  assert.equal((await me.query("companies:get", { companyId })).memberCount, 2);
});

test("a wrong password and a taken address get their sentences", async () => {
  const { page, errors } = await person();
  await signIn(page, APP_URL, { email: ada.email, password: "not the password" });
  await page.locator("p[role=alert]").waitFor();
  assert.equal(await page.locator("p[role=alert]").innerText(), "That email and password do not match an account.");
  // The fields are empty again after a submission.
  assert.equal(await page.getByPlaceholder("you@korvel.com").inputValue(), "");
  await shoot(page, "signin-error");
  // (With the account's own password, signing up again just signs in.)
  await signUp(page, APP_URL, { ...ada, password: "someone else's guess" });
  await page.locator("p[role=alert]").waitFor();
  assert.equal(await page.locator("p[role=alert]").innerText(), "There is already an account with that email.");
  // A next path that leads to another site is refused.
  await signIn(page, APP_URL, { email: ada.email, next: "/\\evil.example" });
  await page.waitForURL(APP_URL + "/");
  assert.deepEqual(errors.filter((e) => !/Failed to load resource|InvalidSecret|already exists/.test(e)), []);
});
