import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startBackend } from "../testing/startBackend.mjs";

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures", "convex");

test("starts, answers the health check and stops on SIGTERM", async () => {
  const b = await startBackend({ functionsDir: fixtures });
  try {
    const res = await fetch(`${b.url}/health`);
    assert.equal(res.status, 200);
    const oidc = await (await fetch(`${b.siteUrl}/.well-known/openid-configuration`)).json();
    assert.equal(oidc.issuer, b.siteUrl);
  } finally {
    await b.stop();
  }
  assert.match(b.output(), /SIGTERM: shutting down/);
});
