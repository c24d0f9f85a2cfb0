// Sign-up to first page and sign-in to first page, in headless Chromium against
// the embedded backend. Prints median and worst of a few rounds (ms).
//   node bench/accounts/signin.mjs [rounds]
// The first page of a new user is the company set-up screen; of a returning user,
// onboarding with their profile loaded.
import { spawnSync } from "node:child_process";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startBackend, freePort } from "../../backend/testing/startBackend.mjs";
import { startStaticServer } from "../../web/tools/serve-static.mjs";

const rounds = Number(process.argv[2] ?? 5);
const webDir = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const distDir = "out-bench-accounts";

const appPort = await freePort();
const appUrl = `http://127.0.0.1:${appPort}`;
const backend = await startBackend({ allowOrigins: [appUrl] });
let server;
try {
  const build = spawnSync("npx", ["next", "build"], {
    cwd: webDir,
    env: { ...process.env, NEXT_PUBLIC_CONVEX_URL: backend.url, KIVO_DIST_DIR: distDir },
    encoding: "utf8",
  });
  if (build.status !== 0) throw new Error("front-end build failed:\n" + build.stdout + build.stderr);
  server = await startStaticServer(join(webDir, distDir), appPort);
  process.env.KIVO_TEST_APP_URL = appUrl;
  const { launchBrowser } = await import("../../web/tests/browser/browser.mjs");
  const { PASSWORD } = await import("../../web/tests/browser/accountsDriver.mjs");

  const up = [];
  const back = [];
  for (let i = 0; i < rounds; i++) {
    const email = `bench${i}.${Date.now().toString(36)}@korvel.test`;
    let context = await launchBrowser();
    let page = await context.newPage();
    await page.goto(appUrl + "/signin?next=%2Fwelcome");
    await page.getByRole("button", { name: "No account? Create one" }).click();
    await page.getByPlaceholder("Your name").fill("Bench Person");
    await page.getByPlaceholder("you@korvel.com").fill(email);
    await page.getByPlaceholder("Password").fill(PASSWORD);
    let start = performance.now();
    await page.getByRole("button", { name: "Create account" }).click();
    await page.getByRole("heading", { name: "Set up your company" }).waitFor();
    up.push(performance.now() - start);
    await page.getByPlaceholder("e.g. Korvel").fill("Bench Co");
    await page.getByRole("button", { name: "Create company" }).click();
    await page.getByRole("heading", { name: "Welcome to Kivo" }).waitFor();
    await context.close();

    context = await launchBrowser();
    page = await context.newPage();
    await page.goto(appUrl + "/signin?next=%2Fwelcome");
    await page.getByPlaceholder("you@korvel.com").fill(email);
    await page.getByPlaceholder("Password").fill(PASSWORD);
    start = performance.now();
    await page.getByRole("button", { name: "Sign in" }).click();
    await page.waitForFunction(() => document.querySelector(".onboard-card input")?.value === "Bench Person");
    back.push(performance.now() - start);
    await context.close();
  }
  const report = (label, xs) => {
    const s = [...xs].sort((a, b) => a - b);
    console.log(`${label}: median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, worst ${s.at(-1).toFixed(0)} ms (${s.length} rounds)`);
  };
  report("sign-up to first page", up);
  report("sign-in to first page", back);
} finally {
  server?.close();
  await backend.stop();
}
