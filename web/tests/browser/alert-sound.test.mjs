// The bell, in headless Chromium against the real backend: the sign-in page starts no audio
// engine and fetches no sound; once signed in the bell is made ready, and the first message
// arriving elsewhere rings it with the decoded sound.
import { test } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, BACKEND_URL, openPerson as person, screenshot, until } from "./browser.mjs";
import { twoInALoop } from "./accountsDriver.mjs";
import { openConversation } from "./conversationDriver.mjs";

const run = Date.now().toString(36);
const ada = { name: "Ada Bell", email: `ada.bell.${run}@korvel.test` };
const bo = { name: "Bo Bell", email: `bo.bell.${run}@korvel.test` };

// Counts audio contexts made and every buffer started, with whether its context ran.
function recordSounds() {
  const record = { contexts: 0, started: [] };
  window.__sounds = record;
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor(...args) {
      super(...args);
      record.contexts++;
      window.__soundContext = this;
    }
  };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (...args) {
    return decode.apply(this, args).then(
      (buffer) => ((record.decoded = buffer.duration), buffer),
      (error) => {
        record.decoded = String(error);
        throw error;
      },
    );
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    record.started.push({ seconds: this.buffer?.duration ?? 0, state: this.context.state });
    return start.apply(this, args);
  };
}

let A;
let B;
const soundRequests = [];
const sounds = () => A.page.evaluate(() => window.__sounds);

test("the sign-in page starts no audio engine and fetches no sound", async () => {
  // Sounds may start without a press, as the desktop window allows.
  A = await person({ args: ["--autoplay-policy=no-user-gesture-required"] });
  B = await person();
  await A.context.addInitScript(recordSounds);
  A.page.on("request", (r) => {
    if (new URL(r.url()).pathname.startsWith("/sounds/")) soundRequests.push(r.url());
  });
  await A.page.goto(`${APP_URL}/signin`);
  await A.page.getByRole("button", { name: "Sign in" }).waitFor();
  await A.page.getByPlaceholder("you@korvel.com").click();
  await A.page.waitForLoadState("networkidle");
  await screenshot(A.page, "signin-at-rest");
  assert.deepEqual(await sounds(), { contexts: 0, started: [] });
  assert.deepEqual(soundRequests, []);
});

test("signed in, the first message elsewhere rings the bell on time", async () => {
  const at = { appUrl: APP_URL, backendUrl: BACKEND_URL };
  const spaceId = await twoInALoop({ ...at, page: A.page, who: ada }, { ...at, page: B.page, who: bo }, { company: "Bells", loop: "Bell desk" });
  await until(() => soundRequests.length, (n) => n > 0);
  assert.match(soundRequests[0], /\/sounds\/kivo1\.mp3$/);
  // A signed-in page opened afresh and never pressed, on the list of spaces (a narrow window's
  // home opens no conversation): its bell is made ready.
  soundRequests.length = 0;
  await A.page.setViewportSize({ width: 420, height: 820 });
  await A.page.goto(`${APP_URL}/`);
  await until(() => soundRequests.length, (n) => n > 0);
  assert.equal(new URL(A.page.url()).pathname, "/");
  const ready = await sounds();
  assert.equal(ready.contexts, 1);
  assert.deepEqual(ready.started, []);

  await openConversation(B.page, APP_URL, spaceId, "Bell desk");
  const field = B.page.getByLabel("Message Bell desk");
  await field.fill(`ring ${run}`);
  await field.press("Enter");
  const started = await until(async () => (await sounds()).started, (s) => s.length > 0, 60000).catch(async (e) => {
    const seen = await A.page.evaluate(() => ({ url: location.href, state: window.__soundContext?.state, decoded: window.__sounds.decoded }));
    throw new Error(`${e.message}; Ada's page: ${JSON.stringify(seen)}`);
  });
  assert.equal(started.length, 1);
  assert.ok(started[0].seconds > 0.1, `the bell's decoded sound played (${started[0].seconds} s)`);
  assert.equal(started[0].state, "running");
  assert.equal(soundRequests.length, 1, "the sound was fetched once for the page");
  assert.deepEqual(A.errors, []);
});
