// The stack a conversation bench runs on: the backend runtime, an export of the front end
// built against it and served on loopback, and browsers (each its own profile) that run
// `initScript` before any page script. Everything is ended and removed after `body`.
import { loadavg } from "node:os";
import { join } from "node:path";
import { rmSync } from "node:fs";
import { startBackend, freePort } from "../../backend/testing/startBackend.mjs";
import { startStaticServer } from "../../web/tools/serve-static.mjs";
import { webDir } from "./history.mjs";

export const load = () => loadavg().map((x) => x.toFixed(2)).join(" ");

/** `build(env)` makes the export in web/`distDir`; `body({ appUrl, backend, page })` runs the bench. */
export async function onStack({ distDir, build, initScript, keepBuild = false }, body) {
  const appPort = await freePort();
  const appUrl = `http://127.0.0.1:${appPort}`;
  const backend = await startBackend({ allowOrigins: [appUrl] });
  let server;
  const contexts = [];
  try {
    console.log(`load average at start: ${load()}`);
    build({ NEXT_PUBLIC_CONVEX_URL: backend.url, KIVO_DIST_DIR: distDir });
    server = await startStaticServer(join(webDir, distDir), appPort);
    process.env.KIVO_TEST_APP_URL = appUrl;
    const { launchBrowser } = await import("../../web/tests/browser/browser.mjs");
    const page = async () => {
      const context = await launchBrowser();
      contexts.push(context);
      await context.addInitScript(initScript);
      return context.newPage();
    };
    await body({ appUrl, backend, page });
    console.log(`load average at end: ${load()}`);
  } finally {
    for (const c of contexts) await c.close();
    server?.close();
    await backend.stop();
    if (keepBuild) console.log(`build kept in web/${distDir}`);
    else rmSync(join(webDir, distDir), { recursive: true, force: true });
  }
}
