// Sealing benchmark: prints how long the sealing core takes on this machine.
//   node bench/sealing/run.mjs
// Figures: sealing and opening 1,000 space boxes of 200 characters, and unlocking an
// account key backup at 600000 PBKDF2 iterations. Runs on Node's Web Crypto.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));
const ts = createRequire(join(root, "web/package.json"))("typescript");

// The core is TypeScript with no dependencies: transpile its three files to a scratch folder.
async function loadSealingCore() {
  const dir = mkdtempSync(join(tmpdir(), "kivo-bench-sealing-"));
  for (const name of ["bytes", "errors", "primitives"]) {
    const source = readFileSync(join(root, "web/sealing", `${name}.ts`), "utf8");
    const { outputText } = ts.transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    });
    writeFileSync(join(dir, `${name}.mjs`), outputText.replace(/from "\.\/(\w+)"/g, 'from "./$1.mjs"'));
  }
  try {
    return await import(pathToFileURL(join(dir, "primitives.mjs")).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const ms = (t0) => performance.now() - t0;
const fmt = (n) => n.toFixed(1).padStart(9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const s = await loadSealingCore();
const SPACE = "k57a3hx2m9r8f1c6d0qwe4tyzn7vbs2p";
const COUNT = 1000;
const text = "Grüße — the quarterly plan moves to Friday; please read the thread first. ".repeat(4).slice(0, 200);
const key = await s.conversationKey(s.newConversationSecret());

// Warm the code paths once so the first figure is not start-up cost.
await s.decryptText(key, await s.encryptText(key, text, SPACE), SPACE);

console.log(`sealing benchmark (node ${process.version}, ${COUNT} boxes of ${text.length} characters)`);

let t0 = performance.now();
const boxes = [];
for (let i = 0; i < COUNT; i++) boxes.push(await s.encryptText(key, text, SPACE));
console.log(`${fmt(ms(t0))} ms  seal ${COUNT} space boxes, one after another`);

t0 = performance.now();
for (const box of boxes) if ((await s.decryptText(key, box, SPACE)) !== text) throw new Error("box did not open");
console.log(`${fmt(ms(t0))} ms  open ${COUNT} space boxes, one after another`);

t0 = performance.now();
const parallel = await Promise.all(Array.from({ length: COUNT }, () => s.encryptText(key, text, SPACE)));
console.log(`${fmt(ms(t0))} ms  seal ${COUNT} space boxes, all at once`);

t0 = performance.now();
await Promise.all(parallel.map((box) => s.decryptText(key, box, SPACE)));
console.log(`${fmt(ms(t0))} ms  open ${COUNT} space boxes, all at once`);

const passphrase = "benchmark passphrase, long enough";
t0 = performance.now();
const made = await s.createAccount(passphrase);
console.log(`${fmt(ms(t0))} ms  createAccount (600000 iterations)`);

const runs = [];
for (let i = 0; i < 5; i++) {
  t0 = performance.now();
  await s.unlockAccount(made.record, passphrase);
  runs.push(ms(t0));
}
console.log(`${fmt(median(runs))} ms  unlockAccount at ${made.record.backup.iterations} iterations (median of 5: ${runs.map((r) => r.toFixed(0)).join(", ")})`);
