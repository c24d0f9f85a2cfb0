// What one client can cost everyone else: a pair of members (one sends every 100 ms, the
// other watches the space) measured quiet, then beside sign-ups at five a second, then
// beside 200 signed-out sockets holding 400 live queries on the pair's space. Prints the
// pair's acknowledgement and seen times; run pinned to quiet cores:
//
//   taskset -c 4-7 node bench/backend/single-client.mjs [seconds per phase, default 8]
import http from "node:http";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { summary, load } from "./measure.mjs";

const backendDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "backend");
const { startBackend } = await import(pathToFileURL(path.join(backendDir, "testing", "startBackend.mjs")).href);
const { FIXTURES, pair, subscribedSocket } = await import(pathToFileURL(path.join(backendDir, "test", "helpers.mjs")).href);

const seconds = Number(process.argv[2] ?? 8);

function signUpFrom(url, email, localAddress) {
  const body = JSON.stringify({ path: "auth:signIn", args: { provider: "password", params: { email, password: "a long password 1", flow: "signUp", name: email } } });
  return new Promise((resolve, reject) => {
    const req = http.request(`${url}/api/action`, { method: "POST", localAddress }, (res) => (res.resume(), res.on("end", resolve)));
    req.on("error", reject);
    req.end(body);
  });
}

const print = (phase, r) => console.log(`${phase.padEnd(28)} ack ${summary(r.ack)}   seen ${summary(r.seen)}   (${load()})`);

const b = await startBackend({ functionsDir: FIXTURES });
const crowd = [];
try {
  const p = await pair(b.url, "pair", { signedIn: true });
  print("quiet", await p.measure(seconds * 1000));

  let stop = false;
  const signUps = (async () => {
    const done = [];
    for (let i = 0; !stop; i++) {
      done.push(signUpFrom(b.url, `bench${i}@example.com`, `127.0.0.${20 + (i % 10)}`));
      await new Promise((r) => setTimeout(r, 200));
    }
    await Promise.all(done);
  })();
  print("sign-ups at 5/s", await p.measure(seconds * 1000));
  stop = true;
  await signUps;

  for (let i = 0; i < 200; i++) {
    const queries = [0, 1].map((q) => ["messages:newestFor", { space: "pair", watcher: 2 * i + q }]);
    crowd.push(await subscribedSocket(b.url, `crowd ${i}`, queries, { localAddress: "127.0.0.50" }));
  }
  print("400 signed-out live queries", await p.measure(seconds * 1000));
  await p.close();
} finally {
  for (const s of crowd) s.ws.terminate();
  await b.stop();
}
