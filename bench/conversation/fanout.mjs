// One send into a space watched by many members, on loopback against the real
// backend with our functions: the time until every member's `messages.list` holds
// the new message, with `spaces.mine` live as well, for several member counts and
// stored histories; and sharing a large sealed file (seal, upload, attach; then
// download and open) in MB/s. Printed beside the round trip of a bare mutation
// measured in the same run.
//   node bench/conversation/fanout.mjs [--full] [--file-only]   (--full adds 20,000 stored messages)
import path from "node:path";
import { createRequire } from "node:module";
import { randomUUID, webcrypto, generateKeyPairSync, randomBytes } from "node:crypto";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const req = createRequire(path.join(root, "backend", "package.json"));
const WebSocket = req("ws");
const { ConvexClient } = req("convex/browser");
const { startBackend } = await import(pathToFileURL(path.join(root, "backend", "testing", "startBackend.mjs")).href);

const full = process.argv.includes("--full");
const fileOnly = process.argv.includes("--file-only");
const SENDS = 10;
const now = () => performance.now();
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const ms = (x) => `${x.toFixed(1)} ms`;
const b64 = (bytes) => Buffer.from(bytes).toString("base64");
const client = (url) => new ConvexClient(url, { webSocketConstructor: WebSocket, unsavedChangesWarning: false });

async function signUp(url, email) {
  const c = client(url);
  const { tokens } = await c.action("auth:signIn", { provider: "password", params: { email, password: "correct horse 1", flow: "signUp", name: email.split("@")[0] } });
  c.setAuth(async () => tokens.token);
  return c;
}

/** An account key of the right shapes; the server never opens it. */
function accountKey() {
  const spki = () => b64(generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }));
  const sealed = () => ({ epk: spki(), iv: b64(randomBytes(12)), ct: b64(randomBytes(48)) });
  return {
    keyId: randomUUID(),
    publicKey: spki(),
    backup: { iv: b64(randomBytes(12)), ct: b64(randomBytes(150)), salt: b64(randomBytes(16)), iterations: 600000 },
    vault: sealed(),
    sealed,
  };
}

const box = () => ({ v: 1, iv: b64(randomBytes(12)), ct: b64(randomBytes(60)) });

/** A company of `members` people with a commons holding `stored` messages. */
async function world(url, members, stored) {
  const run = Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
  const people = [];
  for (let i = 0; i < members; i++) people.push(await signUp(url, `m${i}.${run}@bench.test`));
  const [admin] = people;
  const companyId = await admin.mutation("companies:create", { name: "Bench" });
  await admin.mutation("invites:create", { companyId });
  const [{ code }] = await admin.query("invites:list", { companyId });
  await Promise.all(people.slice(1).map((p) => p.mutation("invites:accept", { code })));
  const spaceId = await admin.mutation("spaces:create", { companyId, kind: "commons", name: "All" });
  const key = accountKey();
  await admin.mutation("keys:setup", { keyId: key.keyId, publicKey: key.publicKey, backup: key.backup, vault: key.vault, replace: false });
  const { userId } = await admin.query("keys:status", {});
  await admin.mutation("keys:initSpace", { spaceId, grants: [{ userId, keyId: key.keyId, sealed: key.sealed() }] });
  // History from several writers at once, to keep set-up short.
  const writers = people.slice(0, Math.min(members, 20));
  let left = stored;
  await Promise.all(
    writers.map(async (w) => {
      while (left > 0) {
        left--;
        await w.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [] });
      }
    }),
  );
  return { people, admin, companyId, spaceId };
}

/** Every member watches the list and their rail; resolves once all have a first answer. */
async function watchAll(w) {
  const lists = w.people.map(() => ({ last: null, waiters: [] }));
  const offs = [];
  await Promise.all(
    w.people.map(
      (p, i) =>
        new Promise((ready) => {
          offs.push(p.onUpdate("spaces:mine", { companyId: w.companyId }, () => {}));
          offs.push(
            p.onUpdate("messages:list", { spaceId: w.spaceId }, (list) => {
              const s = lists[i];
              s.last = list.at(-1)?._id ?? null;
              for (const waiter of s.waiters.splice(0)) waiter();
              ready();
            }),
          );
        }),
    ),
  );
  const seen = (i, id) => new Promise((resolve) => {
    const s = lists[i];
    const check = () => (s.last === id ? resolve(now()) : s.waiters.push(check));
    check();
  });
  return { seen, stop: () => offs.forEach((off) => off()) };
}

async function fanout(url, members, stored) {
  const w = await world(url, members, stored);
  const watch = await watchAll(w);
  const all = [];
  const sender = w.people[0];
  for (let i = 0; i < SENDS; i++) {
    const t0 = now();
    const id = await sender.mutation("messages:send", { spaceId: w.spaceId, enc: box(), mentionHandles: [] });
    const times = await Promise.all(w.people.map((_, j) => watch.seen(j, id)));
    all.push(Math.max(...times) - t0);
  }
  watch.stop();
  await Promise.all(w.people.map((p) => p.close()));
  return all;
}

async function floor(url) {
  const w = await world(url, 1, 0);
  const times = [];
  for (let i = 0; i < 50; i++) {
    const t0 = now();
    await w.admin.mutation("presence:heartbeat", { spaceId: w.spaceId });
    times.push(now() - t0);
  }
  await w.admin.close();
  return times;
}

/** Seal, upload, attach a 20 MB file; then download and open it, as the pages do. */
async function fileShare(url) {
  const w = await world(url, 1, 0);
  const size = 20 * 1024 * 1024;
  const bytes = randomBytes(size);
  const key = await webcrypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
  const t0 = now();
  const iv = randomBytes(12);
  const sealed = new Uint8Array(await webcrypto.subtle.encrypt({ name: "AES-GCM", iv }, key, bytes));
  const address = await w.admin.mutation("files:uploadUrl", { spaceId: w.spaceId });
  const answer = await fetch(address, { method: "POST", headers: { "Content-Type": "application/octet-stream" }, body: sealed });
  const { storageId } = await answer.json();
  await w.admin.mutation("files:attach", { spaceId: w.spaceId, storageId, kind: "file", meta: box(), blobIv: b64(iv) });
  const up = now() - t0;
  const [message] = await w.admin.query("messages:list", { spaceId: w.spaceId });
  const t1 = now();
  const got = new Uint8Array(await (await fetch(message.file.url)).arrayBuffer());
  const opened = new Uint8Array(await webcrypto.subtle.decrypt({ name: "AES-GCM", iv }, key, got));
  const down = now() - t1;
  if (opened.length !== size) throw new Error("the file did not come back whole");
  await w.admin.close();
  const mbps = (t) => `${(20 / (t / 1000)).toFixed(1)} MB/s`;
  return { up: mbps(up), down: mbps(down) };
}

export { world, box };
if (process.argv[1] === fileURLToPath(import.meta.url)) {
const backend = await startBackend();
try {
  const f = await floor(backend.url);
  console.log(`floor: bare mutation round trip p50 ${ms(pct(f, 50))}, p99 ${ms(pct(f, 99))}`);
  const cases = fileOnly ? [] : [
    [10, 200],
    [10, 2000],
    [100, 200],
    [100, 2000],
    ...(full ? [[100, 20000]] : []),
  ];
  for (const [members, stored] of cases) {
    const t = await fanout(backend.url, members, stored);
    console.log(`send → all ${members} members hold it (${stored} stored): p50 ${ms(pct(t, 50))}, p99 ${ms(pct(t, 99))}  (floor p50 ${ms(pct(f, 50))})`);
  }
  const file = await fileShare(backend.url);
  console.log(`20 MB file: seal + upload + attach ${file.up}; download + open ${file.down}`);
} finally {
  await backend.stop();
}
process.exit(0);
}
