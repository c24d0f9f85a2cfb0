// The auth library's token module as bundled here: the signing key is parsed once per
// key text, a changed key is parsed and used at once, and a key that failed to parse is
// tried again. Run against the library's own module, with its imports stood in for.
import { test } from "node:test";
import assert from "node:assert/strict";
import os from "node:os";
import path from "node:path";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "authPatches.ts")], "kivo-signing-key-test");
const { keepSigningKey } = await import(url("authPatches"));

const tokensFile = path.join(here, "..", "..", "web", "node_modules", "@convex-dev", "auth", "dist", "server", "implementation", "tokens.js");

/** The patched module beside stand-ins for what it imports; `parsed` lists each key text parsed. */
async function patchedTokens() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-signing-key-"));
  const write = (file, text) => {
    mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    writeFileSync(path.join(dir, file), text);
  };
  write("package.json", `{"type":"module"}`);
  write("utils.js", `export const requireEnv = (name) => process.env[name];`);
  write("implementation/utils.js", `export const TOKEN_SUB_CLAIM_DIVIDER = "|";`);
  write("node_modules/jose/package.json", `{"name":"jose","type":"module","main":"index.js"}`);
  write(
    "node_modules/jose/index.js",
    `export const parsed = [];
     export async function importPKCS8(pem) {
       parsed.push(pem);
       if (pem.startsWith("bad")) throw new Error("not a key");
       return { pem };
     }
     export class SignJWT {
       constructor(claims) { this.claims = claims; }
       setProtectedHeader() { return this; }
       setIssuedAt() { return this; }
       setIssuer() { return this; }
       setAudience() { return this; }
       setExpirationTime() { return this; }
       async sign(key) { return key.pem + ":" + this.claims.sub; }
     }`,
  );
  write("implementation/tokens.js", keepSigningKey(readFileSync(tokensFile, "utf8"), tokensFile));
  const tokens = await import(pathToFileURL(path.join(dir, "implementation", "tokens.js")).href);
  const jose = await import(pathToFileURL(path.join(dir, "node_modules", "jose", "index.js")).href);
  return { sign: (userId) => tokens.generateToken({}, { userId, sessionId: "s" }, {}), parsed: jose.parsed };
}

test("the signing key is parsed once per key text, and again after a failed parse", async () => {
  const { sign, parsed } = await patchedTokens();
  const before = process.env.JWT_PRIVATE_KEY;
  try {
    process.env.JWT_PRIVATE_KEY = "key one";
    assert.equal(await sign("a"), "key one:a|s");
    assert.equal(await sign("b"), "key one:b|s");
    assert.deepEqual(parsed, ["key one"]);
    process.env.JWT_PRIVATE_KEY = "key two";
    assert.equal(await sign("c"), "key two:c|s");
    assert.deepEqual(parsed, ["key one", "key two"]);
    process.env.JWT_PRIVATE_KEY = "bad key";
    await assert.rejects(sign("d"), /not a key/);
    await assert.rejects(sign("e"), /not a key/);
    assert.deepEqual(parsed, ["key one", "key two", "bad key", "bad key"]);
  } finally {
    if (before === undefined) delete process.env.JWT_PRIVATE_KEY;
    else process.env.JWT_PRIVATE_KEY = before;
  }
});

test("a token module that no longer parses its key as expected stops the bundling", () => {
  assert.throws(() => keepSigningKey("export async function generateToken() {}", "tokens.js"), /auth library changed/);
});
