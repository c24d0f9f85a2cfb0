// Parses JSON that arrives from clients (socket frames, request bodies). Parsing
// deeply nested text costs far more than its size suggests, so one linear scan first
// replaces every part nested deeper than any valid message needs with `[]`: the value
// stays too deep (and is refused with the validator's sentence), but costs nothing.
import { MAX_VALUE_DEPTH } from "./limits.js";
import type { JSONValue } from "../runtime/types.js";

/** The deepest any valid message nests a value: the value's own levels plus its envelope's. */
export const MAX_MESSAGE_DEPTH = MAX_VALUE_DEPTH + 8;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const COMMA = 0x2c;
const EMPTY = Buffer.from("[]");

export class NotJsonError extends Error {}

/** Index of the quote that closes the string whose body starts at `from`, or the length. */
function stringEnd(bytes: Buffer, from: number): number {
  // Short strings byte by byte; long ones with the native search.
  const near = Math.min(bytes.length, from + 32);
  for (let i = from; i < near; i++) {
    const c = bytes[i];
    if (c === BACKSLASH) i++;
    else if (c === QUOTE) return i;
  }
  for (let at = near; ; ) {
    const q = bytes.indexOf(QUOTE, at);
    if (q < 0) return bytes.length;
    let slashes = 0;
    while (q - slashes - 1 >= from && bytes[q - slashes - 1] === BACKSLASH) slashes++;
    if (slashes % 2 === 0) return q;
    at = q + 1;
  }
}

/** `bytes` with every array or object opened deeper than `maxDepth` replaced by `[]`. */
export function flatten(bytes: Buffer, maxDepth = MAX_MESSAGE_DEPTH): Buffer {
  const parts: Buffer[] = [];
  let depth = 0;
  let kept = 0;
  let cutFrom = -1;
  const n = bytes.length;
  for (let i = 0; i < n; i++) {
    const c = bytes[i];
    if (c === QUOTE) {
      i = stringEnd(bytes, i + 1);
    } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
      depth++;
      if (depth === maxDepth + 1) cutFrom = i;
    } else if (c === CLOSE_ARRAY || c === CLOSE_OBJECT) {
      if (depth === maxDepth + 1 && cutFrom >= 0) {
        parts.push(bytes.subarray(kept, cutFrom), EMPTY);
        kept = i + 1;
        cutFrom = -1;
      }
      depth--;
    }
  }
  if (parts.length === 0 && cutFrom < 0) return bytes;
  // An unclosed deep part is cut to its end: the text stays malformed, as it was.
  parts.push(cutFrom >= 0 ? bytes.subarray(kept, cutFrom + 1) : bytes.subarray(kept));
  return Buffer.concat(parts);
}

/**
 * About how many values (arrays, objects and scalars) the JSON text in `bytes` holds,
 * from one scan without parsing: each container opened, plus each separator, plus one.
 * Exact but for empty containers, which it counts twice.
 */
export function countValues(bytes: Buffer): number {
  let count = 1;
  const n = bytes.length;
  for (let i = 0; i < n; i++) {
    const c = bytes[i];
    if (c === QUOTE) i = stringEnd(bytes, i + 1);
    else if (c === OPEN_ARRAY || c === OPEN_OBJECT || c === COMMA) count++;
  }
  return count;
}

/** The JSON value in `bytes`, nested no deeper than a valid message needs (see above). */
export function parseClientJson(bytes: Buffer | string): JSONValue {
  const buffer = typeof bytes === "string" ? Buffer.from(bytes) : bytes;
  try {
    // Parsed JSON text is a JSON value and nothing else.
    return JSON.parse(flatten(buffer).toString("utf8")) as JSONValue;
  } catch {
    throw new NotJsonError("not JSON");
  }
}
