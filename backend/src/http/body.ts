// Request bodies: read up to a bound, parsed with the nesting bound of client JSON.
// A body over its bound is answered 413 at once while the rest of it is read and
// dropped (closing would reset a client still sending, which then never reads the
// answer); only a sender that goes on far beyond any bound is cut off.
import type http from "node:http";
import { MAX_UPLOAD_BYTES, mib } from "../input/limits.js";
import type { FrameDecoder } from "../input/frames.js";
import type { JSONValue } from "../runtime/types.js";

export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export function tooLarge(limit: number) {
  return new HttpError(413, `Request body too large: the limit is ${mib(limit)}.`);
}

export function readBody(req: http.IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    if (Number(req.headers["content-length"] ?? 0) > limit) return reject(tooLarge(limit));
    let chunks: Buffer[] | null = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (chunks && size > limit) {
        chunks = null;
        reject(tooLarge(limit));
      }
      chunks?.push(chunk);
    });
    req.on("end", () => chunks && resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

/** After a 413: the rest of the body is dropped as it comes, up to a bound past which the connection goes. */
export function dropRest(req: http.IncomingMessage, bound = MAX_UPLOAD_BYTES) {
  const socket = req.socket;
  let dropped = 0;
  const count = (chunk: Buffer) => {
    dropped += chunk.length;
    if (dropped > bound) socket.destroy();
  };
  socket.on("data", count);
  req.once("end", () => socket.off("data", count));
  socket.once("close", () => socket.off("data", count));
}

/** The body as JSON; a large one is screened off the main thread by `decoder` first, so that one it refuses costs nothing here. */
export async function readJson(req: http.IncomingMessage, limit: number, decoder: FrameDecoder): Promise<JSONValue> {
  const decoded = await decoder.decode(await readBody(req, limit), "body");
  if (decoded.ok) return decoded.message;
  throw new HttpError(400, /not JSON/.test(decoded.refusal) ? "The request body is not JSON." : decoded.refusal);
}
