// Decodes the frames a client sends. Small ones are parsed at once; large ones are
// first screened on a worker thread, so that a large frame the protocol refuses
// (malformed, a flood of queries, an oversized session id) costs the main thread,
// which serves every other client, nothing but its receipt.
import { Worker } from "node:worker_threads";
import { parseClientJson } from "./json.js";
import { refusal } from "./messageCheck.js";
import type { Screened } from "./frameWorker.js";

export type Decoded = { ok: true; message: any } | { ok: false; refusal: string };

/** Frames from this size on are screened off the main thread. */
const SCREEN_FROM_BYTES = 256 * 1024;

export function decodeNow(bytes: Buffer): Decoded {
  let message: unknown;
  try {
    message = parseClientJson(bytes);
  } catch {
    return { ok: false, refusal: "Malformed message: not JSON." };
  }
  const why = refusal(message);
  return why ? { ok: false, refusal: why } : { ok: true, message };
}

export class FrameDecoder {
  private worker: Worker | null = null;
  private pending = new Map<number, (screened: Screened) => void>();
  private ids = 0;

  constructor(private readonly log: (line: string) => void) {}

  decode(bytes: Buffer): Decoded | Promise<Decoded> {
    if (bytes.length < SCREEN_FROM_BYTES) return decodeNow(bytes);
    // Moved to the worker when the frame owns its memory (large frames do), else copied.
    const own = bytes.byteOffset === 0 && bytes.buffer.byteLength === bytes.length ? bytes : Buffer.from(bytes);
    const id = ++this.ids;
    return new Promise<Screened>((resolve) => {
      this.pending.set(id, resolve);
      this.screener().postMessage({ id, bytes: own }, [own.buffer as ArrayBuffer]);
    }).then((s) => (s.refusal !== null ? { ok: false, refusal: s.refusal } : decodeNow(Buffer.from(s.bytes!.buffer, s.bytes!.byteOffset, s.bytes!.byteLength))));
  }

  close() {
    void this.worker?.terminate();
    this.worker = null;
  }

  private screener(): Worker {
    if (this.worker) return this.worker;
    const worker = new Worker(new URL("./frameWorker.js", import.meta.url));
    worker.unref();
    worker.on("message", (s: Screened) => {
      this.pending.get(s.id)?.(s);
      this.pending.delete(s.id);
    });
    worker.on("error", (e) => {
      this.log(`frame screening failed: ${e?.message ?? e}`);
      this.worker = null;
      // Frames in flight are refused rather than lost without an answer.
      for (const [id, resolve] of this.pending) resolve({ id, refusal: "Internal error while reading a message." });
      this.pending.clear();
    });
    this.worker = worker;
    return worker;
  }
}
