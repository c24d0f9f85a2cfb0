import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { recordBuild, staleReason } from "./export.mjs";

// A front-end folder in miniature: a source, a lock file and an export built a minute ago.
let web: string;
const BUILT = Date.now() - 60_000;
const env = { NEXT_PUBLIC_CONVEX_URL: "http://127.0.0.1:3210", PATH: "/usr/bin" };

function put(path: string, text: string, at = BUILT - 10_000) {
  const file = join(web, path);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, text);
  utimesSync(file, at / 1000, at / 1000);
}

beforeEach(() => {
  web = mkdtempSync(join(tmpdir(), "kivo-export-stamp-"));
  put("app/page.tsx", "export default 1");
  put("package-lock.json", "{}");
  put("out/index.html", "<!DOCTYPE html>", BUILT + 30_000);
  recordBuild(web, "out", env, BUILT);
});
afterEach(() => rmSync(web, { recursive: true, force: true }));

describe("the export is rebuilt only when what it is made from changed", () => {
  test("nothing changed: current", () => {
    expect(staleReason(web, "out", env)).toBeNull();
  });

  test.each([
    ["a source edited after the build began", () => put("app/page.tsx", "export default 2", BUILT + 1_000), "app/page.tsx changed"],
    ["a new source", () => put("spaces/Rail.tsx", "x", BUILT + 1_000), "spaces/Rail.tsx changed"],
    ["a stylesheet", () => put("styles/globals.css", "a{}", BUILT + 1_000), "styles/globals.css changed"],
    ["the lock file", () => put("package-lock.json", '{"v":2}'), "the lock file changed"],
    ["the export replaced by another build", () => put("out/index.html", "<!DOCTYPE html>", BUILT + 90_000), "the export changed since it was recorded"],
    ["the export removed", () => rmSync(join(web, "out"), { recursive: true }), "no export yet"],
    ["no record of a build", () => rmSync(join(web, "node_modules"), { recursive: true }), "no record of the last build"],
  ])("%s: rebuilt", (_, change, reason) => {
    change();
    expect(staleReason(web, "out", env)).toBe(reason);
  });

  test.each([
    ["another backend address", { ...env, NEXT_PUBLIC_CONVEX_URL: "http://127.0.0.1:4000" }],
    ["a new public setting", { ...env, NEXT_PUBLIC_EMOJI_ANIMATION_URL: "http://127.0.0.1:5000" }],
  ])("%s: rebuilt", (_, other) => {
    expect(staleReason(web, "out", other)).toBe("the build settings changed");
  });

  test("other environment variables do not matter", () => {
    expect(staleReason(web, "out", { ...env, PATH: "/bin", HOME: "/root" })).toBeNull();
  });

  test.each([
    "app/page.test.tsx", "tests/browser/x.test.mjs", "test-results/screens/a.png", "node_modules/x/index.js",
    "tsconfig.tsbuildinfo", "next-env.d.ts", ".next/cache/x", "out-browser-test-1/index.html", "cache/x",
  ])("%s written later: still current", (path) => {
    put(path, "1", BUILT + 5_000);
    expect(staleReason(web, "out", env)).toBeNull();
  });
});
