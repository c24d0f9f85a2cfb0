// Shared by the brand-still generator, the look tests and the 3D mark benchmark:
// bundles front-end modules for a bare test page and launches headless Chromium
// with or without a software WebGL2.
import { build } from "esbuild";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_PATH, NO_GL_FLAGS, QUIET_FLAGS, SOFT_GL_FLAGS } from "./chromium.mjs";

export const WEB_ROOT = fileURLToPath(new URL("..", import.meta.url));

/** Bundles TSX source (imports resolved from web/, "@/..." allowed) into one browser script. */
export async function bundle(source) {
  const out = await build({
    stdin: { contents: source, resolveDir: WEB_ROOT, loader: "tsx", sourcefile: "harness.tsx" },
    bundle: true,
    format: "iife",
    write: false,
    jsx: "automatic",
    alias: { "@": WEB_ROOT },
    define: { "process.env.NODE_ENV": '"production"' },
    logLevel: "silent",
  });
  return out.outputFiles[0].text;
}

// Pages that must animate as on a GPU see this driver name instead of SwiftShader's, so
// that the front end does not hold its WebGL users still as it does on a software renderer.
const GPU_NAME_SCRIPT = `(() => {
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const get = proto.getParameter;
    proto.getParameter = function (p) { return p === 0x9246 ? "Kivo test GPU" : get.call(this, p); };
  }
})();`;

/**
 * Chromium with a fresh profile (the launcher makes one per browser); `webgl` false turns
 * WebGL off. SwiftShader passes for a GPU unless `software` is set: then pages see the
 * software renderer it is.
 */
export async function launchChromium({ webgl = true, software = false } = {}) {
  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    args: [...QUIET_FLAGS, ...(webgl ? SOFT_GL_FLAGS : NO_GL_FLAGS)],
  });
  if (!webgl || software) return browser;
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    await context.addInitScript(GPU_NAME_SCRIPT);
    return context;
  };
  return browser;
}

/** The global stylesheets compiled as the front end's build does (font faces, then globals). */
export async function compileStyles() {
  const { default: postcss } = await import("postcss");
  const { default: tailwind } = await import("@tailwindcss/postcss");
  const { readFile } = await import("node:fs/promises");
  const out = [];
  for (const name of ["fonts.css", "globals.css"]) {
    const from = `${WEB_ROOT}styles/${name}`;
    const result = await postcss([tailwind({ base: WEB_ROOT })]).process(await readFile(from, "utf8"), { from });
    out.push(result.css);
  }
  return out.join("\n");
}
