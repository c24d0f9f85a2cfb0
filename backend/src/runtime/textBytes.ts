// A text as the bytes it is sent as, kept in parts: shared parts (a page's messages as
// every member gets them) are one Buffer for all results that hold them, and the text
// between them stays text. Written out whole only into the frame that sends it, so the
// copy is made while the shared parts are still in the cache, and none is kept per result.

export type TextBytes = { parts: (string | Buffer)[]; size: number };

/** A message made of texts in parts, each kept as it is: a page's hundreds of parts are not listed again per message. */
export type Message = { parts: (string | Buffer | TextBytes)[]; size: number };

export function textBytes(text: string): TextBytes {
  return { parts: [text], size: Buffer.byteLength(text) };
}

/** Writes `t` into `out` at `at`; returns where it ended. */
export function writeText(out: Buffer, at: number, t: Message | string): number {
  if (typeof t === "string") return writePart(out, at, t);
  for (const part of t.parts) at = typeof part === "object" && !Buffer.isBuffer(part) ? writeText(out, at, part) : writePart(out, at, part);
  return at;
}

/**
 * `t` cut into chunks to write one after another: its Buffer parts of at least `min`
 * bytes as they are, the rest written into `out` from `at` (what `out` holds before `at`,
 * a frame's header, leads the first chunk). `out` needs `sharedSize(t, min)` bytes fewer than `t` has.
 */
export function chunksOf(out: Buffer, at: number, t: Message, min: number): Buffer[] {
  const chunks: Buffer[] = [];
  let start = 0;
  const walk = (t: Message) => {
    for (const part of t.parts) {
      if (typeof part === "string") at = writePart(out, at, part);
      else if (!Buffer.isBuffer(part)) walk(part);
      else if (part.length < min) at += part.copy(out, at);
      else {
        if (at > start) chunks.push(out.subarray(start, at));
        chunks.push(part);
        start = at;
      }
    }
  };
  walk(t);
  if (at > start) chunks.push(out.subarray(start, at));
  return chunks;
}

/** How many of `t`'s bytes are in Buffer parts of at least `min` bytes. */
export function sharedSize(t: Message, min: number): number {
  let size = 0;
  for (const part of t.parts) {
    if (typeof part === "string") continue;
    if (!Buffer.isBuffer(part)) size += sharedSize(part, min);
    else if (part.length >= min) size += part.length;
  }
  return size;
}

function writePart(out: Buffer, at: number, part: string | Buffer): number {
  if (typeof part !== "string") return at + part.copy(out, at);
  // Most text between shared parts is a comma.
  if (part.length === 1 && part.charCodeAt(0) < 0x80) {
    out[at] = part.charCodeAt(0);
    return at + 1;
  }
  return part.length ? at + out.write(part, at) : at;
}

/** Whether two texts are the same bytes, however they are cut into parts. */
export function sameBytes(a: TextBytes, b: TextBytes): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  // Results of one function are mostly cut alike: part by part, the same parts, or
  // at the first part that differs, as long as its counterpart (the bytes differ there).
  if (a.parts.length === b.parts.length) {
    let i = 0;
    for (; i < a.parts.length; i++) {
      const x = a.parts[i];
      const y = b.parts[i];
      if (x === y) continue;
      if (typeof x !== "string" && typeof y !== "string") {
        if (x.equals(y)) continue;
        if (x.length === y.length) return false;
      } else if (typeof x === "string" && typeof y === "string" && Buffer.byteLength(x) === Buffer.byteLength(y)) return false;
      break;
    }
    if (i === a.parts.length) return true;
  }
  return sameStream(a.parts, b.parts);
}

function sameStream(a: (string | Buffer)[], b: (string | Buffer)[]): boolean {
  const bytes = (part: string | Buffer): Buffer => (typeof part === "string" ? Buffer.from(part) : part);
  let i = 0;
  let j = 0;
  let x: Buffer = Buffer.alloc(0);
  let y: Buffer = x;
  let at = 0;
  let bt = 0;
  for (;;) {
    while (at === x.length && i < a.length) [x, at] = [bytes(a[i++]), 0];
    while (bt === y.length && j < b.length) [y, bt] = [bytes(b[j++]), 0];
    if (at === x.length || bt === y.length) return at === x.length && bt === y.length;
    const n = Math.min(x.length - at, y.length - bt);
    if (x.compare(y, bt, bt + n, at, at + n) !== 0) return false;
    at += n;
    bt += n;
  }
}
