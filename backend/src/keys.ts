// Order-preserving byte encoding of stored values, so that SQLite's memcmp
// order over index keys matches the database's value order:
// undefined < null < int64 < float64 < boolean < string < bytes < array < object.
import { CommitTsPlaceholder, type Value } from "convex/values";
import type { Doc } from "./reader.js";

const T_UNDEFINED = 0x01;
const T_NULL = 0x02;
const T_INT64 = 0x03;
const T_FLOAT64 = 0x04;
const T_BOOLEAN = 0x05;
const T_STRING = 0x06;
const T_BYTES = 0x07;
const T_ARRAY = 0x08;
const T_OBJECT = 0x09;
// Greater than every type tag: appended to a prefix it bounds all keys that extend it.
export const TOP = 0xff;

// Every key is written into this one scratch buffer and copied out once: encoding is
// synchronous, and keys are made for every index of every write and every read check.
const SCRATCH_BYTES = 256;
let buf = Buffer.allocUnsafe(SCRATCH_BYTES);
let len = 0;

function ensure(n: number) {
  if (len + n <= buf.length) return;
  const next = Buffer.allocUnsafe(Math.max(buf.length * 2, len + n));
  buf.copy(next, 0, 0, len);
  buf = next;
}

function byte(b: number) {
  ensure(1);
  buf[len++] = b;
}

// 0x00 is escaped as 0x00 0xff and a run ends with 0x00 0x00, so a shorter run sorts first.
function escaped(src: Uint8Array) {
  ensure(src.length * 2 + 2);
  for (let i = 0; i < src.length; i++) {
    const b = src[i];
    buf[len++] = b;
    if (b === 0) buf[len++] = 0xff;
  }
  buf[len++] = 0;
  buf[len++] = 0;
}

/** A string as an escaped run of its UTF-8 bytes; ASCII without a detour through a buffer. */
function text(s: string) {
  ensure(s.length * 2 + 2);
  const start = len;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c >= 0x80) {
      len = start;
      return escaped(Buffer.from(s, "utf8"));
    }
    buf[len++] = c;
    if (c === 0) buf[len++] = 0xff;
  }
  buf[len++] = 0;
  buf[len++] = 0;
}

function write(v: Value | undefined) {
  if (v === undefined) return byte(T_UNDEFINED);
  if (v === null) return byte(T_NULL);
  switch (typeof v) {
    case "bigint": {
      ensure(9);
      buf[len++] = T_INT64;
      buf.writeBigInt64BE(BigInt.asIntN(64, v), len);
      buf[len] ^= 0x80;
      len += 8;
      return;
    }
    case "number": {
      ensure(9);
      buf[len++] = T_FLOAT64;
      buf.writeDoubleBE(Object.is(v, -0) ? 0 : v, len);
      if (buf[len] & 0x80) {
        for (let i = len; i < len + 8; i++) buf[i] = ~buf[i] & 0xff;
      } else {
        buf[len] ^= 0x80;
      }
      len += 8;
      return;
    }
    case "boolean":
      ensure(2);
      buf[len++] = T_BOOLEAN;
      buf[len++] = v ? 1 : 0;
      return;
    case "string":
      byte(T_STRING);
      return text(v);
  }
  if (v instanceof ArrayBuffer) {
    byte(T_BYTES);
    return escaped(new Uint8Array(v));
  }
  if (Array.isArray(v)) {
    byte(T_ARRAY);
    for (const item of v) write(item);
    return byte(0);
  }
  byte(T_OBJECT);
  for (const key of Object.keys(v).sort()) {
    const field = (v as Record<string, Value>)[key];
    if (field === undefined) continue;
    text(key);
    write(field);
  }
  byte(0);
}

function result(): Buffer {
  const out = Buffer.allocUnsafe(len);
  buf.copy(out, 0, 0, len);
  // One huge value must not keep a huge scratch buffer alive.
  if (buf.length > 64 * SCRATCH_BYTES) buf = Buffer.allocUnsafe(SCRATCH_BYTES);
  return out;
}

export function encodeKey(values: (Value | undefined)[]): Buffer {
  len = 0;
  for (const v of values) write(v);
  return result();
}

export function compareValues(a: Value | undefined, b: Value | undefined): number {
  return Buffer.compare(encodeKey([a]), encodeKey([b]));
}

/** The key right after every key that starts with `prefix`. */
export function prefixEnd(prefix: Buffer): Buffer {
  return Buffer.concat([prefix, Buffer.from([TOP])]);
}

/** Whether a value is an object of fields (not an array, bytes or a placeholder). */
export function isFields(v: Value | undefined): v is { [key: string]: Value | undefined } {
  return typeof v === "object" && v !== null && !Array.isArray(v) && !(v instanceof ArrayBuffer) && !(v instanceof CommitTsPlaceholder);
}

export function fieldValue(doc: Record<string, Value | undefined>, path: string): Value | undefined {
  if (path.indexOf(".") < 0) return doc[path];
  let cur: Value | undefined = doc;
  for (const part of path.split(".")) {
    if (!isFields(cur)) return undefined;
    cur = cur[part];
  }
  return cur;
}

/** Index key of a document: the indexed fields, then _creationTime and _id. */
export function indexKey(doc: Doc, fields: string[]): Buffer {
  len = 0;
  for (let i = 0; i < fields.length; i++) write(fieldValue(doc, fields[i]));
  write(doc._creationTime);
  write(doc._id);
  return result();
}
