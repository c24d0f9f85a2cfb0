// The rail's list on the embedded backend: how long `spaces.mine` takes for a
// member of 200 spaces, and how long a change takes to reach 50 open rails,
// each beside the backend's round-trip floor measured in the same run.
//   node bench/spaces/mine.mjs [--spaces N] [--rails N] [--rounds N]
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = path.join(root, "backend");
const req = createRequire(path.join(backendDir, "package.json"));
const WebSocket = req("ws");
const { ConvexClient, ConvexHttpClient } = req("convex/browser");
const { startBackend } = await import(pathToFileURL(path.join(backendDir, "testing", "startBackend.mjs")).href);

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i < 0 ? fallback : Number(process.argv[i + 1]);
};
const SPACES = arg("spaces", 200);
const RAILS = arg("rails", 50);
const ROUNDS = arg("rounds", 40);

const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const row = (label, xs) => console.log(`${label.padEnd(46)} p50 ${pct(xs, 50).toFixed(2).padStart(8)} ms   p99 ${pct(xs, 99).toFixed(2).padStart(8)} ms`);
const now = () => performance.now();

const backend = await startBackend();
const clients = [];
try {
  async function signedIn(i) {
    const c = new ConvexClient(backend.url, { webSocketConstructor: WebSocket, unsavedChangesWarning: false });
    clients.push(c);
    const params = { email: `rail${i}@bench.test`, password: "correct horse battery", flow: "signUp", name: `Rail ${i}` };
    const { tokens } = await c.action("auth:signIn", { provider: "password", params });
    c.setAuth(async () => tokens.token);
    let status = null;
    while (status === null) status = await c.query("keys:status", {});
    // One-off reads over HTTP: each one runs the query on the backend, no client cache.
    const http = new ConvexHttpClient(backend.url);
    http.setAuth(tokens.token);
    return { c, http, userId: status.userId };
  }

  const ada = await signedIn(0);
  const companyId = await ada.c.mutation("companies:create", { name: "Bench" });
  await ada.c.mutation("invites:create", { companyId });
  const [{ code }] = await ada.c.query("invites:list", { companyId });
  const others = [];
  for (let i = 1; i < RAILS; i++) {
    const o = await signedIn(i);
    await o.c.mutation("invites:accept", { code });
    others.push(o);
  }
  const everyone = others.map((o) => o.userId);
  let made = 0;
  const t0 = now();
  for (; made < SPACES; made++) {
    await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: `Loop ${made}`, memberIds: everyone });
  }
  console.log(`set-up: ${RAILS} members, ${SPACES} loops holding all of them (${((now() - t0) / 1000).toFixed(1)} s)`);

  // The floor: a round trip of the smallest company-scoped query and mutation.
  const floorQuery = [];
  const floorMutation = [];
  for (let i = 0; i < ROUNDS; i++) {
    let s = now();
    await ada.http.query("companies:get", { companyId });
    floorQuery.push(now() - s);
    s = now();
    await ada.c.mutation("companies:touch", { companyId });
    floorMutation.push(now() - s);
  }
  const mine = [];
  for (let i = 0; i < ROUNDS; i++) {
    const s = now();
    const rows = await ada.http.query("spaces:mine", { companyId });
    mine.push(now() - s);
    if (rows.length !== SPACES) throw new Error(`expected ${SPACES} rows, got ${rows.length}`);
  }

  // Every member keeps a rail open; one new loop for all of them is the change.
  const rails = [ada, ...others].map(({ c }) => {
    const rail = { count: -1, waiters: [] };
    c.onUpdate("spaces:mine", { companyId }, (rows) => {
      rail.count = rows.length;
      rail.waiters = rail.waiters.filter((w) => (w.n <= rows.length ? (w.resolve(), false) : true));
    });
    return rail;
  });
  /** Resolves once the rail shows at least `n` rows. */
  const settled = (rail, n) => (rail.count >= n ? Promise.resolve() : new Promise((resolve) => rail.waiters.push({ n, resolve })));
  await Promise.all(rails.map((r) => settled(r, made)));
  const reach = [];
  const reachAll = [];
  const committed = [];
  for (let i = 0; i < Math.min(ROUNDS, 20); i++) {
    const s = now();
    const arrived = rails.map((r) => settled(r, made + 1).then(() => now() - s));
    await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: `Change ${i}`, memberIds: everyone });
    committed.push(now() - s);
    made++;
    const times = await Promise.all(arrived);
    reach.push(...times);
    reachAll.push(Math.max(...times));
  }

  console.log(`\nspaces.mine, one member of ${SPACES} spaces (${RAILS} people in each):`);
  row("floor: companies.get query over HTTP", floorQuery);
  row("spaces.mine query over HTTP", mine);
  console.log(`\na change reaching ${RAILS} open rails (a new loop for everyone):`);
  row("floor: companies.touch mutation round trip", floorMutation);
  row("the change's own mutation round trip", committed);
  row("each rail's new result after the mutation", reach);
  row(`the last of the ${RAILS} rails`, reachAll);
} finally {
  for (const c of clients) await c.close();
  await backend.stop();
}
