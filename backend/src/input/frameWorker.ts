// Worker thread: parses a large client frame and tells whether the protocol refuses
// it. A frame it passes goes back (moved, not copied) with its over-deep parts
// already cut away, ready to be parsed for use.
import { parentPort } from "node:worker_threads";
import { countValues, flatten, parseClientJson } from "./json.js";
import { MAX_VALUES } from "./limits.js";
import { refusal, valuesRefusal } from "./messageCheck.js";

/** A socket frame (a protocol message) or a request body (any JSON value). */
export type Kind = "frame" | "body";
export type Screened = { id: number; refusal: string | null; bytes?: Uint8Array };

parentPort!.on("message", ({ id, bytes, kind }: { id: number; bytes: Uint8Array; kind: Kind }) => {
  const flat = flatten(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  // Far too many values is told from a scan: parsing them would cost this thread's heap
  // what the bound keeps from the main one. Nearer the bound, parsing tells the exact
  // count, and a more particular refusal first.
  if (countValues(flat) > 4 * MAX_VALUES) {
    parentPort!.postMessage({ id, refusal: valuesRefusal(null, true) } satisfies Screened);
    return;
  }
  let verdict: string | null;
  try {
    const json = parseClientJson(flat);
    verdict = kind === "frame" ? refusal(json) : valuesRefusal(json);
  } catch {
    verdict = "Malformed message: not JSON.";
  }
  if (verdict) parentPort!.postMessage({ id, refusal: verdict } satisfies Screened);
  else {
    // Only memory of its own can move: a short result shares the allocator's pool.
    const own = flat.byteOffset === 0 && flat.buffer.byteLength === flat.length ? flat : new Uint8Array(flat);
    parentPort!.postMessage({ id, refusal: null, bytes: own } satisfies Screened, [own.buffer as ArrayBuffer]);
  }
});
