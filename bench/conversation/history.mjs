// Conversation history for the benches, sealed here in Node with the front end's own
// sealing core under the space keys the pages made, and sent through the ordinary mutation.
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";

export const webDir = join(dirname(fileURLToPath(import.meta.url)), "../../web");
export const PASSPHRASE = "plum orchid lantern 42"; // the one the accounts driver sets up

/** The front end's sealing core, bundled for Node. */
export async function sealingCore() {
  const { build } = createRequire(join(webDir, "package.json"))("esbuild");
  const dir = mkdtempSync(join(tmpdir(), "kivo-bench-rows-"));
  const outfile = join(dir, "primitives.mjs");
  await build({ entryPoints: [join(webDir, "sealing/primitives.ts")], bundle: true, format: "esm", platform: "node", outfile, logLevel: "error" });
  try {
    return await import(pathToFileURL(outfile).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Seals texts for a space as the given member, with the newest space key they hold. */
async function sealerFor(P, api, spaceId) {
  const { key } = await api.query("keys:status", {});
  const { privateKey } = await P.unlockAccount(key, PASSPHRASE);
  const grant = (await api.query("keys:mine", {})).filter((g) => g.spaceId === spaceId).sort((a, b) => b.version - a.version)[0];
  if (!grant) throw new Error(`no key for ${spaceId} yet`);
  const spaceKey = await P.conversationKey(await P.openSealed(privateKey, key.publicKey, grant.sealed));
  return async (text) => ({ v: grant.version, ...(await P.encryptText(spaceKey, text, spaceId)) });
}

/** `count` messages from two people in turn (one in three from the second), some long enough to wrap. */
export async function seed(P, people, spaceId, count, label) {
  const seal = await Promise.all(people.map((p) => sealerFor(P, p, spaceId)));
  for (let i = 0; i < count; i++) {
    const who = i % 3 === 0 ? 1 : 0;
    const text = `${label} ${i}: ${i % 4 === 0 ? "a longer line that wraps onto a second row of the bubble, as people write" : "short one"}`;
    await people[who].mutation("messages:send", { spaceId, enc: await seal[who](text), mentionHandles: [] });
  }
}

/**
 * Ada founds a company on page `a`, Bo joins it on page `b`, and Ada makes a loop of the
 * two: their clients, ids and the loop's id. Call once the app's address is set.
 */
export async function twoMembers(a, b, appUrl, backendUrl, label) {
  const { clientAs, founder, joiner } = await import("../../web/tests/browser/accountsDriver.mjs");
  const run = Date.now().toString(36);
  const adaEmail = `ada.${run}@bench.test`;
  await founder(a, appUrl, { name: `Ada ${label}`, email: adaEmail }, label);
  const ada = await clientAs(a, backendUrl);
  const { activeId: companyId } = await ada.query("companies:mine", {});
  await ada.mutation("invites:create", { companyId });
  const [{ code }] = await ada.query("invites:list", { companyId });
  await joiner(b, appUrl, { name: `Bo ${label}`, email: `bo.${run}@bench.test` }, code);
  const bo = await clientAs(b, backendUrl);
  const boId = (await bo.query("keys:status", {})).userId;
  const loopId = await ada.mutation("spaces:create", { companyId, kind: "loop", name: "Long desk", memberIds: [boId] });
  return { ada, bo, boId, companyId, loopId, adaEmail };
}
