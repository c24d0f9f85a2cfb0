// Turning encryption on, as people meet it, in headless Chromium against the real
// backend: set up, reload, a wiped browser that unlocks, a second browser that resets,
// the first one locking on sign-out; then a scan of everything the backend stored.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, launchBrowser, watchErrors, screenshot, settled, storedBytes } from "./browser.mjs";
import { clientAs, signIn, signUp } from "./accountsDriver.mjs";
import { openBackup, openSealedWith, privateKeyFromPkcs8 } from "../../sealing/vectors/nodeSealing.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Lind", email: `ada.sealing.${run}@korvel.test` };
const PASSPHRASE = "plum orchard at dawn 42";
const NEW_PASSPHRASE = "seven blue herons fly low";

const browsers = [];
after(async () => {
  for (const b of browsers) await b.close();
});
async function browser() {
  const context = await launchBrowser();
  browsers.push(context);
  const page = await context.newPage();
  return { context, page, errors: watchErrors(page) };
}

async function shoot(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await settled(page);
    await screenshot(page, `sealing-${name}-${scheme}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

const showsPage = (page) => page.locator('main[data-page="home"]').waitFor({ state: "attached", timeout: 20000 });

/** This browser's device record for the signed-in account, as the page can see it. */
function deviceRecord(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("korvel-e2ee", 1);
        open.onupgradeneeded = () => open.result.createObjectStore("device");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const all = db.transaction("device", "readonly").objectStore("device").getAll();
          all.onsuccess = async () => {
            db.close();
            const records = all.result;
            const first = records[0];
            let exportable = false;
            if (first) {
              try {
                await crypto.subtle.exportKey("pkcs8", first.privateKey);
                exportable = true;
              } catch {
                exportable = false;
              }
            }
            resolve({
              count: records.length,
              keyId: first?.keyId ?? null,
              privateExtractable: first?.privateKey.extractable ?? null,
              vaultExtractable: first?.vaultKey.extractable ?? null,
              exportable,
            });
          };
          all.onerror = () => reject(all.error);
        };
      }),
  );
}

let first; // Ada's first browser
const secrets = { passphrases: [PASSPHRASE, NEW_PASSPHRASE], raw: [] };

test("a new user turns encryption on from the gate", async () => {
  first = await browser();
  const { page } = first;
  await signUp(page, APP_URL, { ...ada, next: "/welcome" });
  await page.getByRole("heading", { name: "Set up your company" }).waitFor();
  await page.getByPlaceholder("e.g. Korvel").fill("Korvel");
  await page.getByRole("button", { name: "Create company" }).click();
  await page.getByRole("heading", { name: "Welcome to Kivo" }).waitFor();
  await page.waitForFunction(() => document.querySelector(".onboard-card input")?.value === "Ada Lind");
  await page.getByLabel("Your name").press("Enter");
  await page.getByRole("heading", { name: "Pick how messages look" }).waitFor();
  await page.getByRole("button", { name: /Start chatting|Continue/ }).click();

  const heading = page.getByRole("heading", { name: "Protect your messages" });
  await heading.waitFor({ timeout: 20000 });
  // Onboarding frames the key step itself; the gate shows it full-screen.
  const inOnboarding = (await page.locator(".onboard-card .tag").count()) > 0;
  await shoot(page, inOnboarding ? "setup-step" : "setup");

  const primary = page.getByRole("button", { name: "Turn on encryption" });
  const pass = page.getByLabel("Encryption passphrase");
  const again = page.getByLabel("Type it again");
  assert.equal(await primary.isDisabled(), true);
  assert.equal(
    await page.locator(".enc-hint").innerText(),
    "At least 12 characters. A short sentence you'll remember works well.",
  );
  await pass.fill("abcdefghijk");
  assert.equal(await page.locator(".enc-hint").innerText(), "1 more character to go");
  await pass.fill(PASSPHRASE);
  assert.match(await page.locator(".enc-hint").innerText(), /^✓ Long enough · Strong$/);
  assert.equal(await page.locator(".enc-meter i.on.s4").count(), 4);
  await again.fill("plum orc");
  assert.equal(await page.locator("#enc-match").innerText(), "Keep typing…");
  await again.fill("plum orchid");
  assert.equal(await page.locator("#enc-match").innerText(), "✗ Doesn't match the passphrase above");
  assert.equal(await again.getAttribute("aria-invalid"), "true");
  await again.fill(PASSPHRASE);
  assert.equal(await page.locator("#enc-match").innerText(), "✓ Passphrases match");
  // Enter in the confirmation does nothing before the box is ticked.
  await again.press("Enter");
  assert.equal(await primary.isDisabled(), true);
  await shoot(page, inOnboarding ? "setup-step-filled" : "setup-filled");
  await page.getByText("I understand no one can reset this passphrase for me.").click();
  await primary.click();
  await showsPage(page);

  const record = await deviceRecord(page);
  assert.deepEqual(
    { count: record.count, privateExtractable: record.privateExtractable, vaultExtractable: record.vaultExtractable, exportable: record.exportable },
    { count: 1, privateExtractable: false, vaultExtractable: false, exportable: false },
  );
  const status = await (await clientAs(page, BACKEND_URL)).query("keys:status", {});
  assert.equal(status.key.keyId, record.keyId);
  assert.equal(status.key.backup.iterations, 600000);
  assert.deepEqual(first.errors, []);
});

test("a reload is ready without the passphrase", async () => {
  const { page } = first;
  await page.reload();
  await showsPage(page);
  assert.equal(await page.getByRole("heading", { name: "Unlock your messages" }).count(), 0);
});

test("a browser whose site data was cleared unlocks with the passphrase", async () => {
  const { page, context } = first;
  const cdp = await context.newCDPSession(page);
  await cdp.send("Storage.clearDataForOrigin", { origin: new URL(APP_URL).origin, storageTypes: "all" });
  await page.reload();
  await page.waitForURL(/\/signin/);
  await signIn(page, APP_URL, { email: ada.email });
  const heading = page.getByRole("heading", { name: "Unlock your messages" });
  await heading.waitFor({ timeout: 20000 });
  await shoot(page, "unlock");

  const pass = page.getByLabel("Encryption passphrase");
  assert.equal(await page.getByRole("button", { name: "Unlock" }).isDisabled(), true);
  await pass.press("Enter");
  assert.equal(await page.locator(".enc-card [role=alert]").innerText(), "Enter your passphrase.");
  await pass.fill("plum orchard at dusk 42");
  await pass.press("Enter");
  await page.getByText("That passphrase doesn't match. Check for typos — it's case-sensitive.").waitFor({ timeout: 20000 });
  assert.equal(await pass.inputValue(), "plum orchard at dusk 42");
  await shoot(page, "unlock-wrong");
  await pass.fill(PASSPHRASE);
  await page.getByRole("button", { name: "Unlock" }).click();
  await showsPage(page);
  assert.equal((await deviceRecord(page)).count, 1);
});

let second;
test("a second browser resets the passphrase; the first then locks on sign-out", async () => {
  second = await browser();
  const { page } = second;
  await signIn(page, APP_URL, { email: ada.email });
  await page.getByRole("heading", { name: "Unlock your messages" }).waitFor({ timeout: 20000 });
  await page.getByRole("button", { name: "Forgot your passphrase?" }).click();
  await page.getByRole("heading", { name: "Start over with a new passphrase" }).waitFor();
  assert.match(await page.locator(".enc-warning").innerText(), /^Messages sent before now will stay locked on every device/);
  assert.equal(await page.getByLabel("New encryption passphrase").inputValue(), "");
  await shoot(page, "reset");
  await page.getByLabel("New encryption passphrase").fill(NEW_PASSPHRASE);
  await page.getByLabel("Type it again").fill(NEW_PASSPHRASE);
  await page.getByText("I understand my earlier messages can't be recovered.").click();
  await page.getByRole("button", { name: "Reset and continue" }).click();
  await showsPage(page);

  // The first browser still holds the old key: it turns to the unlock screen live.
  const { page: old } = first;
  await old.getByRole("heading", { name: "Unlock your messages" }).waitFor({ timeout: 20000 });
  assert.equal((await deviceRecord(old)).count, 1);
  await old.getByRole("button", { name: "Not Ada? Sign out" }).click();
  await old.waitForURL(/\/signin/);
  assert.equal((await deviceRecord(old)).count, 0);
  // Signing back in asks for the (new) passphrase again.
  await signIn(old, APP_URL, { email: ada.email });
  await old.getByRole("heading", { name: "Unlock your messages" }).waitFor({ timeout: 20000 });
  await old.getByLabel("Encryption passphrase").fill(PASSPHRASE);
  await old.getByRole("button", { name: "Unlock" }).click();
  await old.getByText("That passphrase doesn't match.", { exact: false }).waitFor({ timeout: 20000 });
  await old.getByLabel("Encryption passphrase").fill(NEW_PASSPHRASE);
  await old.getByRole("button", { name: "Unlock" }).click();
  await showsPage(old);

  // What a device opens with the passphrase, for the scan below.
  const status = await (await clientAs(page, BACKEND_URL)).query("keys:status", {});
  const pkcs8 = openBackup(NEW_PASSPHRASE, status.key.backup);
  const vault = openSealedWith(privateKeyFromPkcs8(pkcs8), status.key.publicKey, status.key.vault);
  secrets.raw.push(pkcs8, vault);
  assert.deepEqual(first.errors.filter((e) => !/401|Unauthenticated/.test(e)), []);
  assert.deepEqual(second.errors, []);
});

test("the backend's stored data holds no passphrase, private key or vault secret in the clear", async () => {
  const stored = storedBytes();
  assert.ok(stored.length > 0);
  // The run's own records are in there: the scan is looking at the right data.
  assert.ok(stored.includes(Buffer.from(ada.email)), "the account's address is stored");
  const needles = [];
  for (const p of secrets.passphrases) needles.push([`passphrase ${p}`, Buffer.from(p, "utf8")], [`utf-16 passphrase`, Buffer.from(p, "utf16le")]);
  for (const bytes of secrets.raw) {
    needles.push(["raw key bytes", Buffer.from(bytes)], ["base64 key bytes", Buffer.from(Buffer.from(bytes).toString("base64"))]);
    needles.push(["hex key bytes", Buffer.from(Buffer.from(bytes).toString("hex"))]);
  }
  // Any P-256 PKCS#8 private key, whoever's: its fixed DER header, raw and in base64.
  needles.push(["a PKCS#8 header", Buffer.from("308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420", "hex")]);
  needles.push(["a base64 PKCS#8 header", Buffer.from("MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg")]);
  for (const [what, needle] of needles) assert.equal(stored.includes(needle), false, `found ${what} in the backend's data`);
});
