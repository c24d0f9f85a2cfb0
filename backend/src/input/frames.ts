// Decodes the frames a client sends. Small ones are parsed at once; large ones are
// first screened on a worker thread, so that a large frame the protocol refuses
// (malformed, a flood of queries, an oversized session id) costs the main thread,
// which serves every other client, nothing but its receipt.
import { Worker } from "node:worker_threads";
import { parseClientJson } from "./json.js";
import { isClientMessage, refusal, valuesRefusal, type ClientMessage } from "./messageCheck.js";
import type { Kind, Screened } from "./frameWorker.js";
import type { JSONValue } from "../runtime/types.js";

/** A socket frame decodes to a message, a request body (kind "body") to any JSON value. */
export type Decoded<T = ClientMessage> = { ok: true; message: T } | { ok: false; refusal: string };

/** Frames from this size on are screened off the main thread. */
const SCREEN_FROM_BYTES = 256 * 1024;

export function decodeNow(bytes: Buffer, kind?: "frame"): Decoded;
export function decodeNow(bytes: Buffer, kind: Kind): Decoded<JSONValue>;
export function decodeNow(bytes: Buffer, kind: Kind = "frame"): Decoded<JSONValue> {
  let message: JSONValue;
  try {
    message = parseClientJson(bytes);
  } catch {
    return { ok: false, refusal: "Malformed message: not JSON." };
  }
  if (kind === "body") {
    const why = valuesRefusal(message);
    return why ? { ok: false, refusal: why } : { ok: true, message };
  }
  const why = refusal(message);
  return why || !isClientMessage(message) ? { ok: false, refusal: why ?? "Malformed message: no type." } : { ok: true, message };
}

type Screener = { worker: Worker; pending: Map<number, (screened: Screened) => void> };

export class FrameDecoder {
  private screener: Screener | null = null;
  private ids = 0;

  constructor(private readonly log: (line: string) => void) {}

  /** A socket frame, or (`kind` "body") a request body, which may be any JSON value. */
  decode(bytes: Buffer, kind?: "frame"): Decoded | Promise<Decoded>;
  decode(bytes: Buffer, kind: Kind): Decoded<JSONValue> | Promise<Decoded<JSONValue>>;
  decode(bytes: Buffer, kind: Kind = "frame"): Decoded<JSONValue> | Promise<Decoded<JSONValue>> {
    if (bytes.length < SCREEN_FROM_BYTES) return decodeNow(bytes, kind);
    // Moved to the worker when the frame owns its memory (large frames do), else copied.
    const own = bytes.byteOffset === 0 && bytes.buffer.byteLength === bytes.length ? bytes : Buffer.from(bytes);
    const id = ++this.ids;
    const { worker, pending } = this.screener ?? (this.screener = this.start());
    return new Promise<Screened>((resolve) => {
      pending.set(id, resolve);
      worker.postMessage({ id, bytes: own, kind }, [own.buffer as ArrayBuffer]);
    }).then((s) =>
      s.refusal !== null ? { ok: false, refusal: s.refusal } : decodeNow(Buffer.from(s.bytes!.buffer, s.bytes!.byteOffset, s.bytes!.byteLength), kind),
    );
  }

  close() {
    void this.screener?.worker.terminate();
    this.screener = null;
  }

  private start(): Screener {
    const screener: Screener = { worker: new Worker(new URL("./frameWorker.js", import.meta.url)), pending: new Map() };
    const { worker, pending } = screener;
    worker.unref();
    worker.on("message", (s: Screened) => {
      pending.get(s.id)?.(s);
      pending.delete(s.id);
    });
    // Frames in flight when the worker goes are refused rather than left without an answer.
    const lost = (why: string) => {
      if (this.screener === screener) this.screener = null;
      if (pending.size) this.log(`frame screening stopped: ${why}`);
      for (const [id, resolve] of pending) resolve({ id, refusal: "Internal error while reading a message." });
      pending.clear();
    };
    worker.on("error", (e) => lost(String(e?.message ?? e)));
    worker.on("exit", (code) => lost(`exit ${code}`));
    return screener;
  }
}
