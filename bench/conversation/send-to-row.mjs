// Send to visible row: from Enter in one member's composer to the opened row in a
// second member's page (seal, mutation, live query, open, render), in headless
// Chromium against the real backend on loopback. Printed beside the backend's bare
// mutation round trip measured in the same run.
//   node bench/conversation/send-to-row.mjs [sends]     (default 40)
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startBackend, freePort } from "../../backend/testing/startBackend.mjs";
import { startStaticServer } from "../../web/tools/serve-static.mjs";
import { nextBuild } from "../../web/tools/next-build.mjs";

const sends = Number(process.argv[2] ?? 40);
const webDir = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const distDir = `out-bench-conversation-${process.pid}`;
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const ms = (x) => `${x.toFixed(1)} ms`;

const appPort = await freePort();
const appUrl = `http://127.0.0.1:${appPort}`;
const backend = await startBackend({ allowOrigins: [appUrl] });
let server;
const contexts = [];
try {
  nextBuild({ NEXT_PUBLIC_CONVEX_URL: backend.url, KIVO_DIST_DIR: distDir });
  server = await startStaticServer(join(webDir, distDir), appPort);
  process.env.KIVO_TEST_APP_URL = appUrl;
  const { launchBrowser } = await import("../../web/tests/browser/browser.mjs");
  const { clientAs, founder, joiner } = await import("../../web/tests/browser/accountsDriver.mjs");
  const run = Date.now().toString(36);
  const open = async () => {
    const context = await launchBrowser();
    contexts.push(context);
    return await context.newPage();
  };
  const a = await open();
  const b = await open();
  await founder(a, appUrl, { name: "Ada Bench", email: `ada.${run}@bench.test` }, "Bench");
  const adaApi = await clientAs(a, backend.url);
  const { activeId: companyId } = await adaApi.query("companies:mine", {});
  await adaApi.mutation("invites:create", { companyId });
  const [{ code }] = await adaApi.query("invites:list", { companyId });
  await joiner(b, appUrl, { name: "Bo Bench", email: `bo.${run}@bench.test` }, code);
  const boId = (await (await clientAs(b, backend.url)).query("keys:status", {})).userId;
  const spaceId = await adaApi.mutation("spaces:create", { companyId, kind: "loop", name: "Bench desk", memberIds: [boId] });
  for (const page of [a, b]) {
    await page.goto(`${appUrl}/s?id=${spaceId}`);
    await page.getByRole("heading", { name: "Bench desk" }).waitFor({ timeout: 60000 });
  }
  await b.waitForFunction(() => document.querySelector(".composer textarea")?.disabled === false, null, { timeout: 60000 });

  // The second page notes, on the shared wall clock, when a row with a given text appears.
  await b.evaluate(() => {
    window.__seen = new Map();
    new MutationObserver(() => {
      for (const el of document.querySelectorAll("li.msg .bubble")) {
        const text = el.textContent;
        if (text && !window.__seen.has(text)) window.__seen.set(text, performance.timeOrigin + performance.now());
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const field = a.getByLabel("Message Bench desk");
  const times = [];
  for (let i = 0; i < sends + 3; i++) {
    const text = `bench ${run} ${i}`;
    await field.fill(text);
    const sent = await a.evaluate(() => {
      const el = document.querySelector(".composer textarea");
      const t = performance.timeOrigin + performance.now();
      el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      return t;
    });
    await b.waitForFunction((t) => window.__seen.has(t), text, { timeout: 20000 });
    const seen = await b.evaluate((t) => window.__seen.get(t), text);
    // The first few warm the pages up.
    if (i >= 3) times.push(seen - sent);
  }
  const floor = [];
  for (let i = 0; i < 50; i++) {
    const t0 = performance.now();
    await adaApi.mutation("presence:heartbeat", { spaceId });
    floor.push(performance.now() - t0);
  }
  console.log(`send → visible row on the other page (${times.length} sends): p50 ${ms(pct(times, 50))}, p99 ${ms(pct(times, 99))}`);
  console.log(`floor: bare mutation round trip over HTTP p50 ${ms(pct(floor, 50))}, p99 ${ms(pct(floor, 99))}`);
} finally {
  for (const c of contexts) await c.close();
  server?.close();
  await backend.stop();
  const { rmSync } = await import("node:fs");
  rmSync(join(webDir, distDir), { recursive: true, force: true });
}
process.exit(0);
