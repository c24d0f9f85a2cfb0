// The sign-in page, in headless Chromium against the real backend, reached the way the desktop
// window reaches it (from the home page, signed out): it neither downloads nor runs the sealing
// code or what app pages show behind their gate, which arrive once someone is signed in.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, openPerson, screenshot } from "./browser.mjs";
import { founder } from "./accountsDriver.mjs";

// Runs first in the sealing module, so it names the script that carries that module.
const SEALING_MARK = "kivo:sealing-loaded";
// Texts each only one of the gated parts carries: [part, text].
const GATED = [
  ["the rail", "Search conversations"],
  ["the settings sheet", "Close settings"],
  ["encryption set-up", "Protect your messages"],
  ["company set-up", "Join company"],
];
const carrying = async (text) => {
  const out = [];
  for (const [url, body] of scripts) if ((await body).includes(text)) out.push(url);
  return out;
};
const run = Date.now().toString(36);
let A;
// Every script the page fetched, with its body.
const scripts = new Map();
let signInScripts;
const sealingRan = () => A.page.evaluate((name) => performance.getEntriesByName(name).length > 0, SEALING_MARK);
// The address of the document the page shows (a client-side move keeps the first one's).
const documentPath = () => A.page.evaluate(() => new URL(performance.getEntriesByType("navigation")[0].name).pathname);

test("the sign-in page fetches and runs no sealing code and nothing from behind the gate", async () => {
  A = await openPerson();
  A.page.on("response", (r) => {
    if (r.request().resourceType() === "script") scripts.set(r.url(), r.text().catch(() => ""));
  });
  await A.page.goto(`${APP_URL}/`);
  await A.page.getByRole("button", { name: "Sign in" }).waitFor();
  assert.match(A.page.url(), /\/signin/);
  // Signed out, the home page left for sign-in before its own scripts ran: the sign-in page is a
  // document of its own, not the home page's scripts having moved to it.
  assert.equal(await documentPath(), "/signin");
  await A.page.waitForLoadState("networkidle");
  await screenshot(A.page, "signin-weight");
  assert.ok(scripts.size > 0, "the page's scripts were seen");
  signInScripts = new Set(scripts.keys());
  for (const [url, body] of scripts) assert.ok(!(await body).includes(SEALING_MARK), `${url} carries the sealing code`);
  assert.equal(await sealingRan(), false);
  for (const [part, text] of GATED) assert.deepEqual(await carrying(text), [], `${part} was fetched signed out`);
  // The loading screen's still needs none of the live mark's renderer: its shader ships once.
  assert.equal((await carrying("uniform vec2 uStretch;")).length, 1, "one script carries the mark's shader");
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
  // The gated parts came after sign-in (which shows the texts really mark them).
  await A.page.getByRole("heading", { name: "Nothing here yet" }).waitFor();
  await A.page.waitForLoadState("networkidle");
  for (const [part, text] of GATED) {
    const urls = await carrying(text);
    assert.ok(urls.length > 0, `${part} arrived`);
    assert.ok(urls.every((url) => !signInScripts.has(url)), `${part} came after sign-in`);
  }
});

test("signed in, the window's start page stays the home page", async () => {
  await A.page.goto(`${APP_URL}/`);
  await A.page.getByRole("heading", { name: "Nothing here yet" }).waitFor();
  assert.equal(new URL(A.page.url()).pathname, "/");
  assert.equal(await documentPath(), "/");
});

test("before the app's scripts run, the start page arrives at sign-in showing the loading screen", async () => {
  const B = await openPerson();
  await B.page.route(/\/_next\/static\/chunks\/[^?]*\.js(\?|$)/, (route) => route.abort());
  await B.page.goto(`${APP_URL}/`);
  await B.page.waitForURL(/\/signin$/);
  await B.page.getByRole("status").waitFor();
  await screenshot(B.page, "signin-before-scripts");
  assert.equal(await B.page.getByRole("button", { name: "Sign in" }).count(), 0, "the form waits for the scripts");
});
