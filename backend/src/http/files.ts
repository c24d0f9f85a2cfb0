// Files over HTTP. Uploads stream to a temporary file beside the stored ones (hashed
// on the way), so memory stays flat however large or many they are. Stored files are
// served so that none renders as a page of this origin: never sniffed, and only
// images (not SVG, which can run script) shown inline.
import type http from "node:http";
import { createHash } from "node:crypto";
import { createReadStream, promises as fsp, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { randomHex } from "../random.js";
import { HttpError } from "./body.js";
import { mib } from "../input/limits.js";
import type { StagedFile } from "../runtime/files.js";

const UPLOAD_PREFIX = ".upload-";

/** Removes uploads a crash cut off (only at start: later ones may still be arriving); returns how many. */
export function removeUnfinishedUploads(dir: string): number {
  let removed = 0;
  let names: string[];
  try {
    names = readdirSync(dir);
  } catch {
    return 0;
  }
  for (const name of names) {
    if (!name.startsWith(UPLOAD_PREFIX)) continue;
    rmSync(path.join(dir, name), { force: true });
    removed++;
  }
  return removed;
}

const fileTooLarge = (limit: number) => new HttpError(413, `This file is too large: this upload takes at most ${mib(limit)}.`);

/** Writes the request body to a new file in `dir`; refuses a body over `limit` with a 413, as soon as it is over. */
export async function receiveFile(req: http.IncomingMessage, dir: string, limit: number): Promise<StagedFile> {
  if (Number(req.headers["content-length"] ?? 0) > limit) throw fileTooLarge(limit);
  const tmp = path.join(dir, `${UPLOAD_PREFIX}${randomHex(8)}`);
  const handle = await fsp.open(tmp, "wx", 0o600);
  const hash = createHash("sha256");
  let size = 0;
  try {
    await new Promise<void>((resolve, reject) => {
      let failed = false;
      let writing: Promise<unknown> = Promise.resolve();
      const fail = (e: Error) => {
        if (failed) return;
        failed = true;
        reject(e);
      };
      req.on("data", (chunk: Buffer) => {
        if (failed) return;
        size += chunk.length;
        // The rest of the body is read and dropped (see body.ts).
        if (size > limit) return fail(fileTooLarge(limit));
        hash.update(chunk);
        req.pause();
        writing = writing.then(() => handle.write(chunk)).then(() => req.resume(), fail);
      });
      req.on("end", () => void writing.then(() => !failed && resolve()));
      req.on("error", fail);
      req.on("close", () => !req.complete && fail(new Error("The upload was cut off.")));
    });
    await handle.sync();
  } catch (e) {
    await handle.close();
    await fsp.rm(tmp, { force: true });
    throw e;
  }
  await handle.close();
  return { tmp, sha256: hash.digest("base64"), size };
}

const INLINE = /^image\/(png|jpeg|gif|webp|avif|bmp|x-icon|vnd\.microsoft\.icon)$/;

/** Headers of a stored file's answer: its type, never sniffed, and inline only for images a page can't script. */
export function fileHeaders(contentType: string | null, size: number): Record<string, string | number> {
  const type = contentType ?? "application/octet-stream";
  const inline = INLINE.test(type.split(";")[0].trim().toLowerCase());
  return {
    "Content-Type": type,
    "Content-Length": size,
    "X-Content-Type-Options": "nosniff",
    ...(inline ? {} : { "Content-Disposition": "attachment" }),
    "Cache-Control": "private, max-age=2592000, immutable",
  };
}

export function sendFile(req: http.IncomingMessage, res: http.ServerResponse, file: string, headers: Record<string, string | number>) {
  res.writeHead(200, headers);
  if (req.method === "HEAD") return res.end();
  const stream = createReadStream(file);
  stream.on("error", () => res.destroy());
  stream.pipe(res);
}
