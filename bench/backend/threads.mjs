// Calls into a bench worker thread by message: `spawn` on the calling side, `serve` in the worker.
// Each worker has its own event loop, so the clients it holds do not delay anyone else's timings.
import { Worker, parentPort } from "node:worker_threads";

export function spawn(file, workerData) {
  const worker = new Worker(file, { workerData });
  const pending = new Map();
  let next = 0;
  const failAll = (error) => {
    for (const p of pending.values()) p.reject(error);
    pending.clear();
  };
  worker.on("message", ({ id, result, error }) => {
    const p = pending.get(id);
    pending.delete(id);
    if (error) p?.reject(new Error(error));
    else p?.resolve(result);
  });
  worker.on("error", failAll);
  worker.on("exit", (code) => failAll(new Error(`bench worker ${file} exited (${code})`)));
  return {
    call(op, args) {
      const id = next++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        worker.postMessage({ id, op, args });
      });
    },
    terminate: () => worker.terminate(),
  };
}

/** Answers `call`s with `handlers[op](args)`, concurrently: a slow one does not hold up the rest. */
export function serve(handlers) {
  parentPort.on("message", async ({ id, op, args }) => {
    try {
      parentPort.postMessage({ id, result: await handlers[op](args) });
    } catch (e) {
      parentPort.postMessage({ id, error: String(e?.stack ?? e) });
    }
  });
}
