// The query worker pool: queries sent together share a worker's snapshot; a worker
// that dies or overruns fails only the query it was running, the others still run,
// and a new worker takes its place.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "queryPool.ts"), path.join(here, "..", "src", "runtime", "shareSize.ts")], "kivo-query-pool-test");
const { QueryPool, sharesOf } = await import(url("queryPool"));
const { shareSize } = await import(url("shareSize"));
const script = pathToFileURL(path.join(here, "..", "testing", "scriptedQueryWorker.mjs"));

function pool({ size = 2, timeoutMs = 5000, workerData = {}, trailing } = {}) {
  const lines = [];
  const p = new QueryPool({ size, script, workerData, timeoutMs, trailing, log: (l) => lines.push(l) });
  return { p, lines };
}
/** A pool with both of its workers started: slow queries at once make it start the second. */
async function twoWorkers() {
  const { p } = pool({ size: 2 });
  await Promise.all(["slow", "slow", "slow", "slow"].map((n) => p.run(task(n), 1n)));
  assert.equal(p.size, 2);
  return p;
}
const task = (udfPath) => ({ udfPath, args: {}, identity: null, journal: null });
const texts = (results) => results.map((r) => (r.outcome.ok ? JSON.parse(r.outcome.json) : r.outcome.message.replace(/^\[Request ID: \w+\] /, "")));

test("results come back in order of the tasks, with their reads as buffers and a snapshot no older than asked", async () => {
  const { p } = pool({ size: 1 });
  try {
    const results = await Promise.all(["a", "b", "c"].map((n) => p.run(task(n), 500n)));
    assert.deepEqual(texts(results), ["a", "b", "c"]);
    // Sent in one turn, run as one share: one snapshot for all.
    assert.deepEqual(new Set(results.map((r) => r.ts)), new Set([500n]));
    assert.ok(Buffer.isBuffer(results[0].reads.ranges[0].lo));
    assert.deepEqual([...results[0].reads.docs], ["d"]);
  } finally {
    await p.close();
  }
});

test("a result that read what the caller holds comes without its reads; other reads are sent", async () => {
  const { p } = pool({ size: 1 });
  try {
    for (const [known, sent] of [
      [null, true],
      ["other reads", true],
      ["d:1-2", false],
    ]) {
      const r = await p.run(task("a"), 1n, known);
      assert.deepEqual(texts([r]), ["a"]);
      if (sent) {
        assert.equal(r.readsKey, "d:1-2", `known ${known}`);
        assert.deepEqual([...r.reads.docs], ["d"], `known ${known}`);
      } else assert.equal(r.reads, null, "the same reads are not sent back");
    }
  } finally {
    await p.close();
  }
});

test("queries taken together go out in shares with those of one shared result side by side, hurried ones first", () => {
  const q = (name, group, hurried = false) => ({ name, group, hurried });
  const names = (shares) => shares.map((share) => share.map((p) => p.name).join(""));
  // Each query a turn of its own (a user waiting for one).
  const alone = (queries) => queries.map((p) => [p]);
  for (const [what, taken, per, expected] of [
    ["one group in one share", [q("a", "g"), q("b", "g"), q("c", "g")], 3, ["abc"]],
    ["groups gathered where each began", [q("a", "g"), q("b", "h"), q("c", "g"), q("d", null), q("e", "h")], 2, ["ac", "be", "d"]],
    ["a sender's own first, whatever their group", [q("a", "g"), q("b", "h"), q("c", "h", true), q("d", "g", true)], 2, ["cd", "ab"]],
    ["a large group cut into even shares", [...Array(5)].map((_, i) => q(String(i), "g")), 2, ["01", "23", "4"]],
    ["nothing taken", [], 4, []],
    ["turns of trailing queries after the others, gathered alike", [q("a", "g"), { ...q("r", "g"), trails: true }, q("b", "h"), { ...q("s", "h"), trails: true }, q("c", "g")], 5, ["acbrs"]],
  ]) {
    assert.deepEqual(names(sharesOf(alone(taken), per)), expected, what);
  }
});

test("a user's turn goes whole into one share, by the group of its first query sent by one", () => {
  const q = (name, group, hurried = false) => ({ name, group, hurried });
  const names = (shares) => shares.map((share) => share.map((p) => p.name).join(""));
  for (const [what, turns, per, expected] of [
    // Two members' list (of the space's page "p"), rail and space row: each member's three together.
    ["members of one space", [[q("a", "p"), q("A", null), q("α", "r")], [q("b", "p"), q("B", null), q("β", "r")]], 3, ["aAα", "bBβ"]],
    ["a turn not cut where a share fills", [[q("a", "g")], [q("b", "g"), q("B", null)], [q("c", "g")]], 2, ["abB", "c"]],
    ["gathered by the first query that has a group", [[q("a", null), q("A", "h")], [q("b", "g")], [q("c", "h")]], 3, ["aAc", "b"]],
    ["hurried ones, of many users, cut where a share fills", [[q("x", "g", true), q("y", "h", true), q("z", null, true)], [q("a", "g")]], 2, ["xy", "za"]],
  ]) {
    const shares = sharesOf(turns, per);
    assert.deepEqual(names(shares), expected, what);
    // Never more shares than a take of `per` for each worker asks for.
    const count = turns.flat().length;
    assert.ok(shares.length <= Math.ceil(count / per), what);
  }
});

test("a wave is cut into one even share per worker, or even rounds of shares when it is long", () => {
  for (const [what, waiting, workers, expected] of [
    // A hundred members' list and rail on three workers: no handful left to run after a full share.
    ["a little over one round of full shares", 200, 3, 67],
    ["a wave that fills one round", 192, 3, 64],
    ["a long line in even rounds", 1000, 3, 56],
    ["a few dozen stay together", 30, 3, 24],
    ["one worker", 90, 1, 90],
    ["one worker, a long line", 200, 1, 50],
  ]) {
    const per = shareSize(waiting, workers);
    assert.equal(per, expected, what);
    // Above the least share, each share of every round is at most one short.
    const rounds = Math.ceil(waiting / (per * workers));
    if (per > shareSize(1, 1)) assert.ok(rounds * workers * per - waiting < rounds * workers, what);
  }
});

test("a slow query keeps the rest of its share while no other worker is free: one snapshot for all", async () => {
  const { p } = pool({ size: 1 });
  try {
    await p.ready();
    const results = await Promise.all(["slow", "a", "b", "c"].map((n) => p.run(task(n), 1n)));
    assert.deepEqual(texts(results), ["slow", "a", "b", "c"]);
    assert.deepEqual(new Set(results.map((r) => r.ts)).size, 1, "sent back, the rest was read at a second snapshot");
  } finally {
    await p.close();
  }
});

test("the rest of a share held behind a slow query goes to the first worker that frees", async () => {
  const p = await twoWorkers();
  try {
    const order = [];
    const run = (name) => p.run(task(name), 1n).then((r) => (order.push(name), r));
    // One worker busy for 60 ms; the other's share waits behind a slow query when the recall comes.
    const other = run("sleep:60");
    await new Promise((r) => setImmediate(r));
    const results = await Promise.all(["slow", "a", "b", "c", other].map((n) => (typeof n === "string" ? run(n) : n)));
    assert.deepEqual(texts(results), ["slow", "a", "b", "c", "sleep:60"]);
    assert.deepEqual(order, ["sleep:60", "a", "b", "c", "slow"]);
  } finally {
    await p.close();
  }
});

test("a free worker takes over the end of a busy share, never cutting a user's turn", async () => {
  const p = await twoWorkers();
  try {
    // A slow query, then seven users' turns of three: one share, whose middle falls inside a turn.
    const tasks = [task("slow")];
    for (let u = 0; u < 7; u++) for (const q of "xyz") tasks.push({ ...task(`u${u}${q}`), identity: as(`u${u}`) });
    const order = [];
    const results = await Promise.all(tasks.map((t) => p.run(t, 1n).then((r) => (order.push(t.udfPath), r))));
    assert.deepEqual(texts(results), tasks.map((t) => t.udfPath));
    const early = order.slice(0, order.indexOf("slow"));
    assert.ok(early.length >= 6, `the other worker ran the end of the share before the slow query ended: ${order}`);
    for (const name of early) for (const q of "xyz") assert.ok(early.includes(`${name.slice(0, -1)}${q}`), `a turn cut: ${early}`);
  } finally {
    await p.close();
  }
});

const as = (user) => ({ issuer: "i", subject: `${user}|session`, tokenIdentifier: `i|${user}` });
/** The worker that ran each of `users`' turns of `n` "who" queries sent together, by user; one worker per turn. */
async function whoRan(p, users, n = 8) {
  const results = await Promise.all(users.flatMap((u) => Array.from({ length: n }, () => p.run({ ...task("who"), identity: as(u) }, 1n))));
  const ran = {};
  users.forEach((u, i) => {
    const threads = new Set(texts(results.slice(i * n, (i + 1) * n)));
    assert.equal(threads.size, 1, `${u}'s turn ran whole on one worker`);
    ran[u] = [...threads][0];
  });
  return ran;
}

test("a user's queries go back to the worker that ran them last, whatever their place in the line", async () => {
  const p = await twoWorkers();
  try {
    const users = ["u0", "u1", "u2", "u3", "u4", "u5"];
    // Two shares of three users' turns each.
    let last = await whoRan(p, users);
    assert.equal(new Set(Object.values(last)).size, 2, "both workers ran a share");
    // The same users in other orders: a plain line would give each worker all (or two
    // thirds) of the other's. A worker done first may take over a turn or two of the
    // other's while that one waits for the CPU.
    for (const order of [[...users].reverse(), ["u3", "u0", "u4", "u1", "u5", "u2"]]) {
      const ran = await whoRan(p, order);
      const kept = users.filter((u) => ran[u] === last[u]);
      assert.ok(kept.length > users.length / 2, `${order.join(" ")}: kept their worker ${kept}`);
      last = ran;
    }
  } finally {
    await p.close();
  }
});

test("a user's queries do not wait for their busy worker while another is free", async () => {
  const p = await twoWorkers();
  try {
    const home = (await whoRan(p, ["a"], 1)).a;
    // Their worker is the one a newcomer's long query goes to next: the first free.
    const done = [];
    const long = p.run({ ...task("sleep:300"), identity: as("b") }, 1n).then(() => done.push("long"));
    const moved = await whoRan(p, ["a"], 1);
    done.push("a");
    await long;
    assert.notEqual(moved.a, home, "another worker ran them");
    assert.deepEqual(done, ["a", "long"], "they did not wait for the long query");
  } finally {
    await p.close();
  }
});

test("a worker that dies fails only the query it ran; the rest of its share and later queries still run", async () => {
  const { p, lines } = pool({ size: 1 });
  try {
    const results = await Promise.all(["a", "exit", "b", "c"].map((n) => p.run(task(n), 1n)));
    assert.deepEqual(texts(results), ["a", "Server Error: Query exit stopped the worker that ran it.", "b", "c"]);
    assert.equal(results[1].reads, null, "a failed run read nothing");
    assert.deepEqual(texts([await p.run(task("after"), 1n)]), ["after"]);
    assert.equal(p.size, 1);
    assert.ok(lines.some((l) => /exit code 2/.test(l)));
  } finally {
    await p.close();
  }
});

test("a query that overruns its time loses its worker and fails; queries on other workers are not held up", async () => {
  // Time enough for a second worker to start on a busy machine.
  const { p } = pool({ size: 2, timeoutMs: 5000 });
  try {
    await p.ready();
    const order = [];
    const spinning = p.run(task("spin"), 1n).then((r) => (order.push("spin"), r));
    // A later turn: the spinning share is already out on one worker.
    await new Promise((r) => setImmediate(r));
    const others = Promise.all(["x", "y"].map((n) => p.run(task(n), 1n))).then((r) => (order.push("others"), r));
    assert.deepEqual(texts(await others), ["x", "y"]);
    assert.deepEqual(texts([await spinning]), ["Server Error: Query spin took longer than 5 s."]);
    assert.deepEqual(order, ["others", "spin"], "the other queries waited for the spinning one");
    assert.deepEqual(texts([await p.run(task("z"), 1n)]), ["z"]);
  } finally {
    await p.close();
  }
});

test("queries behind a slow one are called back and still answered, also when the worker reads the recall before it starts", async () => {
  for (const [what, names, workerData] of [
    ["a slow query first", ["slow", "a", "b", "c"], {}],
    ["a worker late to start its share", ["a", "b", "c"], { startDelayMs: 80 }],
  ]) {
    const { p } = pool({ size: 1, workerData });
    try {
      await p.ready();
      const results = await Promise.race([
        Promise.all(names.map((n) => p.run(task(n), 1n))),
        new Promise((r) => setTimeout(() => r(null), 3000)),
      ]);
      assert.ok(results, `${what}: a query was never answered`);
      assert.deepEqual(texts(results), names, what);
    } finally {
      await p.close();
    }
  }
});

test("when no worker can start, waiting queries fail instead of hanging, and closing fails the rest", async () => {
  const { p } = pool({ size: 1, workerData: { failToLoad: true } });
  const results = await Promise.all([p.run(task("a"), 1n), p.run(task("b"), 1n)]);
  assert.deepEqual(texts(results), Array(2).fill("Server Error: The query could not be run: its worker did not start."));
  await p.close();
  assert.deepEqual(texts([await p.run(task("c"), 1n)]), ["Server Error: The server is shutting down."]);
});

test("shared results to forget reach every worker once, with its next share", async () => {
  const { p } = pool({ size: 2 });
  try {
    // Two slow queries at once: the pool starts its second worker.
    await Promise.all(["slow", "slow", "slow", "slow"].map((n) => p.run(task(n), 1n)));
    assert.equal(p.size, 2);
    p.forget(["page-a", "page-b"]);
    const first = await Promise.all(["stale", "stale"].map((n) => p.run(task(n), 1n)));
    assert.deepEqual(texts(first), [["page-a", "page-b"], ["page-a", "page-b"]]);
    assert.deepEqual(texts([await p.run(task("stale"), 1n)]), [[]], "told once");
  } finally {
    await p.close();
  }
});

test("queries hurried while they wait for a worker run before the others, each still answered", async () => {
  const { p } = pool({ size: 1 });
  try {
    await p.ready();
    const order = [];
    const run = (t) => p.run(t, 1n).then((r) => (order.push(JSON.parse(r.outcome.json)), r));
    // The worker is busy with a slow share while the others wait in line.
    const busy = run(task("slow"));
    await new Promise((r) => setImmediate(r));
    // Mine from two sessions of one signed-in user, the rest signed out.
    const mine = (name, session) => ({ ...task(name), identity: { issuer: "i", subject: `me|${session}`, tokenIdentifier: `i|me|${session}` } });
    const waiting = [task("a"), task("b"), mine("mine1", "s1"), task("c"), mine("mine2", "s2")];
    const answers = waiting.map(run);
    p.hurry(new Set([waiting[2], waiting[4]]));
    // Hurrying what no longer waits changes nothing.
    p.hurry(new Set([task("gone")]));
    assert.deepEqual(texts(await Promise.all(answers)), ["a", "b", "mine1", "c", "mine2"]);
    await busy;
    assert.deepEqual(order, ["slow", "mine1", "mine2", "a", "b", "c"]);
  } finally {
    await p.close();
  }
});

test("hurried queries sent back by a slow one go first again, before every user's turn", async () => {
  const { p } = pool({ size: 1 });
  try {
    await p.ready();
    const order = [];
    const as = (user) => ({ issuer: "i", subject: `${user}|session`, tokenIdentifier: `i|${user}` });
    const run = (t) => p.run(t, 1n).then((r) => order.push(texts([r])[0]));
    const slow = task("slow");
    const check = task("check");
    // More than two shares' worth: signed-out sockets' queries (the lane the checks share) and a crowd of users.
    const signedOut = Array.from({ length: 20 }, (_, i) => task(`s${i}`));
    const users = Array.from({ length: 100 }, (_, i) => ({ ...task(`u${i}`), identity: as(`u${i}`) }));
    const all = [run(slow), run(check), ...signedOut.map(run), ...users.map(run)];
    p.hurry(new Set([slow, check]));
    await Promise.all(all);
    // The slow one ran past the recall: the rest of its share went back in line, the check first.
    assert.deepEqual(order.slice(0, 2), ["slow", "check"]);
    assert.equal(order.length, 122);
  } finally {
    await p.close();
  }
});

test("a query run again after its turn goes back in front of its lane, its lane first in the round", async () => {
  for (const again of [true, false]) {
    const { p } = pool({ size: 1 });
    try {
      await p.ready();
      const order = [];
      const as = (user) => ({ issuer: "i", subject: `${user}|session`, tokenIdentifier: `i|${user}` });
      const mine = (name, user) => ({ ...task(name), identity: as(user) });
      const run = (t, runAgain = false) => new Promise((resolve) => p.runThen(t, 1n, (r) => resolve(order.push(texts([r])[0])), null, null, null, runAgain));
      // The worker is busy while a wave waits: two turns of u1 and u2.
      const busy = run(task("slow"));
      await new Promise((r) => setImmediate(r));
      const wave = [mine("a1", "u1"), mine("a2", "u1"), mine("b1", "u2"), mine("b2", "u2")].map((t) => run(t));
      // Runs of u2 and u3 that came back too late to show.
      const late = [run(mine("b0", "u2"), again), run(mine("c0", "u3"), again)];
      await Promise.all([busy, ...wave, ...late]);
      assert.deepEqual(order, again ? ["slow", "b0", "b1", "b2", "c0", "a1", "a2"] : ["slow", "a1", "a2", "b1", "b2", "b0", "c0"]);
    } finally {
      await p.close();
    }
  }
});

test("each result of a post goes straight to its own waiter, in order; a failed run or a waiter that throws leaves the others theirs", async () => {
  // Names starting "fail:" fail in the worker; "throw" marks a waiter that throws on its result.
  for (const names of [
    ["a", "b", "c", "d"],
    ["a", "fail:b", "c", "fail:d"],
    ["throw", "b", "c"],
    ["a", "throw", "fail:c", "throw", "e"],
  ]) {
    const { p, lines } = pool({ size: 1 });
    try {
      const heard = [];
      await new Promise((resolve) => {
        let left = names.length;
        names.forEach((name, i) => {
          p.runThen(task(name === "throw" ? `throw${i}` : name), 1n, (r) => {
            heard.push({ i, text: texts([r])[0] });
            if (--left === 0) resolve();
            if (name === "throw") throw new Error(`waiter ${i} broke`);
          });
        });
      });
      const want = names.map((name, i) => ({ i, text: name === "throw" ? `throw${i}` : name }));
      assert.deepEqual(heard, want, `${names}`);
      // Run as one share, posted as one message: delivered in the turn that took it in.
      const throwers = names.flatMap((name, i) => (name === "throw" ? [i] : []));
      assert.deepEqual(
        lines.filter((l) => l.includes("broke")).map((l) => Number(/waiter (\d+)/.exec(l)[1])),
        throwers,
        "each waiter's failure is logged once, the others go on",
      );
    } finally {
      await p.close();
    }
  }
});

test("while the worker is busy, users waiting on a list go before those waiting only on their rail, until the rail waited the bound", async () => {
  const as = (user) => ({ issuer: "i", subject: `${user}|session`, tokenIdentifier: `i|${user}` });
  const of = (name, user) => ({ ...task(name), identity: as(user) });
  // Rails of members not holding the space, then lists with rails of those holding it
  // (four shares' worth), in the order a commit marks them.
  const holders = Array.from({ length: 100 }, (_, i) => `h${i}`);
  const wave = [["rail", "u0"], ["rail", "u1"], ...holders.flatMap((h) => [["list", h], ["rail", h]]), ["rail", "u2"]];
  for (const { what, trailing, railsAt } of [
    { what: "rails trail: after every holder", trailing: { functions: ["rail"], boundMs: 60_000 }, railsAt: [200, 201, 202] },
    { what: "nothing trails: in the order they came", trailing: undefined, railsAt: [0, 1, 202] },
    // Due at once: in the first share, behind the holders' turns that share holds.
    { what: "rails past the bound: in the first share", trailing: { functions: ["rail"], boundMs: 0 }, railsAt: [48, 49, 50] },
  ]) {
    const { p } = pool({ size: 1, trailing });
    try {
      await p.ready();
      const order = [];
      const run = (t, user) => p.run(t, 1n).then((r) => order.push(`${user} ${texts([r])[0]}`));
      const busy = run(task("sleep:50"), "-");
      await new Promise((r) => setImmediate(r));
      await Promise.all([busy, ...wave.map(([name, user]) => run(of(name, user), user))]);
      const ran = order.slice(1);
      assert.deepEqual(["u0", "u1", "u2"].map((u) => ran.indexOf(`${u} rail`)), railsAt, what);
      // Each holder's list and rail stay together, in their order.
      for (const h of holders) assert.equal(ran.indexOf(`${h} rail`), ran.indexOf(`${h} list`) + 1, `${what}: ${h}`);
    } finally {
      await p.close();
    }
  }
});
