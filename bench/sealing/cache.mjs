// Decryption cache benchmark: opening a list of 500 message boxes through the page's
// cache, as a conversation does on first show (cold: the space key is unwrapped from
// the grant and every box opened) and on every later render (warm: lookups only).
//   node bench/sealing/cache.mjs
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));
const ts = createRequire(join(root, "web/package.json"))("typescript");

// Transpile the sealing modules the cache and the key lifecycle need to a scratch folder.
async function loadSealing() {
  const dir = mkdtempSync(join(tmpdir(), "kivo-bench-cache-"));
  for (const name of ["bytes", "errors", "primitives", "decryptionCache", "keyLifecycle"]) {
    const source = readFileSync(join(root, "web/sealing", `${name}.ts`), "utf8");
    const { outputText } = ts.transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    });
    writeFileSync(join(dir, `${name}.mjs`), outputText.replace(/from "\.\/(\w+)"/g, 'from "./$1.mjs"'));
  }
  try {
    return {
      s: await import(pathToFileURL(join(dir, "primitives.mjs")).href),
      c: await import(pathToFileURL(join(dir, "decryptionCache.mjs")).href),
      k: await import(pathToFileURL(join(dir, "keyLifecycle.mjs")).href),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const { s, c, k } = await loadSealing();
const COUNT = 500;
const ROUNDS = 5;
const SPACE = "k57a3hx2m9r8f1c6d0qwe4tyzn7vbs2p";
const text = "Grüße — the quarterly plan moves to Friday; please read the thread first. ".repeat(4).slice(0, 200);
const ms = (t0) => performance.now() - t0;
const fmt = (n) => n.toFixed(2).padStart(9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One account and one space key version, granted to it.
const pair = await crypto.subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
const publicKey = s.toB64(await crypto.subtle.exportKey("spki", pair.publicKey));
const secret = s.newConversationSecret();
const grant = { spaceId: SPACE, version: 1, sealed: await s.seal(publicKey, secret) };
const spaceKey = await s.conversationKey(secret);
const items = [];
for (let i = 0; i < COUNT; i++) items.push({ scope: SPACE, box: { v: 1, ...(await s.encryptText(spaceKey, text, SPACE)) } });

function readyLifecycle(cache) {
  const keys = { userId: "u", keyId: "k", publicKey, privateKey: pair.privateKey, vaultKey: spaceKey };
  const life = new k.KeyLifecycle({
    store: { load: async () => keys, save: async () => {}, clear: async () => {} },
    cache,
    mirrorKey: () => {},
    forgetMirroredKeys: () => {},
    setDevice: () => {},
  });
  life.commit({ phase: "ready", userId: "u", device: { userId: "u", keys }, serverKey: null, grants: [grant] });
  return life;
}

/** Starts the openings and resolves when every box has an entry. */
function openAll(cache, life) {
  return new Promise((resolve) => {
    const target = cache.counter() + COUNT;
    const stop = cache.subscribe(() => {
      if (cache.counter() >= target) {
        stop();
        resolve();
      }
    });
    cache.openMissing(items, (item) => life.decrypt(item));
  });
}

console.log(`decryption cache benchmark (node ${process.version}, ${COUNT} boxes of ${text.length} characters, median of ${ROUNDS})`);
const cold = [];
const warm = [];
for (let round = 0; round < ROUNDS; round++) {
  const cache = c.createDecryptionCache(() => {});
  const life = readyLifecycle(cache);
  let t0 = performance.now();
  await openAll(cache, life);
  cold.push(ms(t0));
  for (const item of items) if (cache.read(item.scope, item.box, 1) !== text) throw new Error("box did not open");
  // A later render: the hook's pass over the list, then every row reading its text.
  t0 = performance.now();
  cache.openMissing(items, () => {
    throw new Error("a cached box was opened again");
  });
  let read = 0;
  for (const item of items) if (typeof cache.read(item.scope, item.box, 1) === "string") read++;
  warm.push(ms(t0));
  if (read !== COUNT) throw new Error("warm read missed entries");
}
console.log(`${fmt(median(cold))} ms  open ${COUNT} boxes through the cache, cold (key unwrapped, every box opened)`);
console.log(`${fmt(median(warm))} ms  open ${COUNT} boxes through the cache, warm (all cached: lookups only)`);
