// Paginated queries refuse a page size that leaves nothing to continue from with a
// plain error, and keep answering valid pages on the same server afterwards.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

test("a page size below one is refused clearly", async () => {
  const c = httpClient(b.url);
  await c.mutation("messages:send", { space: "pg", body: "one" });
  for (const numItems of [0, -3]) {
    await assert.rejects(
      c.query("messages:page", { space: "pg", paginationOpts: { numItems, cursor: null } }),
      (e) => /numItems. must be a positive number|numItems must be at least 1/.test(e.message) && !/TypeError/.test(e.message),
      `numItems ${numItems}`,
    );
  }
  const page = await c.query("messages:page", { space: "pg", paginationOpts: { numItems: 1, cursor: null } });
  assert.deepEqual(page.page, ["one"]);
});
