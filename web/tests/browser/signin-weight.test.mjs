// The sign-in page, in headless Chromium against the real backend: it neither downloads nor runs
// the sealing code, which arrives once someone is signed in and still brings sealing up.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, openPerson, screenshot } from "./browser.mjs";
import { founder } from "./accountsDriver.mjs";

// Runs first in the sealing module, so it names the script that carries that module.
const SEALING_MARK = "kivo:sealing-loaded";
const run = Date.now().toString(36);
let A;
// Every script the page fetched, with its body.
const scripts = new Map();
let signInScripts;
const sealingRan = () => A.page.evaluate((name) => performance.getEntriesByName(name).length > 0, SEALING_MARK);

test("the sign-in page fetches and runs no sealing code", async () => {
  A = await openPerson();
  A.page.on("response", (r) => {
    if (r.request().resourceType() === "script") scripts.set(r.url(), r.text().catch(() => ""));
  });
  await A.page.goto(`${APP_URL}/signin`);
  await A.page.getByRole("button", { name: "Sign in" }).waitFor();
  await A.page.waitForLoadState("networkidle");
  await screenshot(A.page, "signin-weight");
  assert.ok(scripts.size > 0, "the page's scripts were seen");
  signInScripts = new Set(scripts.keys());
  for (const [url, body] of scripts) assert.ok(!(await body).includes(SEALING_MARK), `${url} carries the sealing code`);
  assert.equal(await sealingRan(), false);
});

test("signing up brings the sealing code in and turns encryption on", async () => {
  await founder(A.page, APP_URL, { name: "Ada Light", email: `ada.light.${run}@korvel.test` }, "Lightweights");
  assert.equal(await sealingRan(), true);
  const carriers = [];
  for (const [url, body] of scripts) if ((await body).includes(SEALING_MARK)) carriers.push(url);
  assert.equal(carriers.length, 1, "exactly one script carries the sealing code");
  assert.ok(!signInScripts.has(carriers[0]), "it came after sign-in");
  // Sealing is up: the home page shows no passphrase screen.
  assert.equal(await A.page.getByLabel("Encryption passphrase").count(), 0);
});
