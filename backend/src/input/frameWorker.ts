// Worker thread: parses a large client frame and tells whether the protocol refuses
// it. A frame it passes goes back (moved, not copied) with its over-deep parts
// already cut away, ready to be parsed for use.
import { parentPort } from "node:worker_threads";
import { flatten, parseClientJson } from "./json.js";
import { refusal } from "./messageCheck.js";

export type Screened = { id: number; refusal: string | null; bytes?: Uint8Array };

parentPort!.on("message", ({ id, bytes }: { id: number; bytes: Uint8Array }) => {
  const flat = flatten(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  let verdict: string | null;
  try {
    verdict = refusal(parseClientJson(flat));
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
