// The log's pages reach the database file off the main thread. SQLite would copy them,
// with a sync of the log and one of the file, inside whichever commit took the log past
// 1,000 pages: on the writer, about once a message in a busy space. Here a thread with
// a connection of its own checkpoints on a timer instead; the writer does so only when a
// burst of commits takes the log far past that mark between two of its turns.
// A checkpoint copies only what no reader still needs and never blocks a commit; one
// that fails leaves the pages in the log, where the next one finds them.
import { Worker } from "node:worker_threads";
import { createRequire } from "node:module";

/** How often the log is checkpointed: at a busy space's pace, about what 1,000 pages take. */
export const CHECKPOINT_EVERY_MS = 500;

/** How long closing waits for a checkpoint under way to end. */
const CLOSE_WAIT_MS = 10_000;

const THREAD = `
const { parentPort, workerData } = require("node:worker_threads");
const closed = new Int32Array(workerData.closed);
const done = () => {
  Atomics.store(closed, 0, 1);
  Atomics.notify(closed, 0);
};
let db;
try {
  const Database = require(workerData.sqlite);
  db = new Database(workerData.file);
  db.pragma("synchronous = NORMAL");
} catch (e) {
  done();
  throw e;
}
const timer = setInterval(() => {
  try {
    db.pragma("wal_checkpoint(PASSIVE)");
  } catch {
    // The pages stay in the log until the next try.
  }
}, workerData.everyMs);
parentPort.once("message", () => {
  clearInterval(timer);
  try {
    db.close();
  } finally {
    done();
    parentPort.close();
  }
});
`;

export class Checkpoints {
  private readonly worker: Worker;
  private readonly closed = new Int32Array(new SharedArrayBuffer(4));

  /**
   * `file`: the database, already open in WAL mode by the writer. `failed`: the thread
   * stopped (it could not open the database, say); the writer must checkpoint again.
   */
  constructor(file: string, failed: (e: Error) => void, everyMs = CHECKPOINT_EVERY_MS) {
    const sqlite = createRequire(import.meta.url).resolve("better-sqlite3");
    this.worker = new Worker(THREAD, { eval: true, workerData: { file, sqlite, everyMs, closed: this.closed.buffer } });
    this.worker.on("error", failed);
    // A store left open must not keep the process alive.
    this.worker.unref();
  }

  /**
   * Closes the thread's connection before the writer's, which then closes last: SQLite
   * checkpoints the whole log and removes it only at the last close.
   */
  close() {
    this.worker.postMessage("close");
    Atomics.wait(this.closed, 0, 0, CLOSE_WAIT_MS);
  }
}
