// A bench worker thread with one client and nothing else on its event loop: a write in a
// space nobody watches, again and again, so its round trip is the server's and not the bench's.
import { workerData } from "node:worker_threads";
import { open, within, WebSocket } from "./wire.mjs";
import { serve } from "./threads.mjs";
import { loopMonitor, now } from "./measure.mjs";

const { url, token } = workerData;
let client = null;
let run = null;

serve({
  open: async () => void (client = await open(WebSocket, url, { token })),
  start() {
    const r = { stop: false, times: [], loop: loopMonitor() };
    r.done = (async () => {
      while (!r.stop) {
        const t = now();
        await client.mutate("chat:send", { space: "unrelated", body: "x" });
        r.times.push(now() - t);
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
    })();
    run = r;
  },
  async stop() {
    run.stop = true;
    const loop = run.loop();
    const answered = await within(run.done.then(() => true), 30_000, null);
    return { times: run.times, loop, unanswered: answered ? 0 : 1 };
  },
  close: () => client.close(),
});
