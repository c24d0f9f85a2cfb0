// Request bodies: read up to a bound, parsed with the nesting bound of client JSON.
// A body over its bound is answered 413 while the rest of it is read and dropped, so
// that the client, still sending, reads the answer instead of a reset connection.
import type http from "node:http";
import { mib } from "./limits.js";
import { parseClientJson } from "./wireJson.js";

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

export async function readJson(req: http.IncomingMessage, limit: number): Promise<any> {
  const body = await readBody(req, limit);
  try {
    return parseClientJson(body);
  } catch {
    throw new HttpError(400, "The request body is not JSON.");
  }
}
