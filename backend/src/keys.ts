// Order-preserving byte encoding of stored values, so that SQLite's memcmp
// order over index keys matches the database's value order:
// undefined < null < int64 < float64 < boolean < string < bytes < array < object.
import type { Value } from "convex/values";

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

class Writer {
  buf = Buffer.allocUnsafe(64);
  len = 0;
  ensure(n: number) {
    if (this.len + n <= this.buf.length) return;
    const next = Buffer.allocUnsafe(Math.max(this.buf.length * 2, this.len + n));
    this.buf.copy(next, 0, 0, this.len);
    this.buf = next;
  }
  byte(b: number) {
    this.ensure(1);
    this.buf[this.len++] = b;
  }
  bytes(src: Uint8Array) {
    // 0x00 is escaped as 0x00 0xff and the run ends with 0x00 0x00, so a shorter run sorts first.
    this.ensure(src.length * 2 + 2);
    for (const b of src) {
      this.buf[this.len++] = b;
      if (b === 0) this.buf[this.len++] = 0xff;
    }
    this.buf[this.len++] = 0;
    this.buf[this.len++] = 0;
  }
  result() {
    return Buffer.from(this.buf.subarray(0, this.len));
  }
}

const f64 = new DataView(new ArrayBuffer(8));

function write(w: Writer, v: Value | undefined) {
  if (v === undefined) return w.byte(T_UNDEFINED);
  if (v === null) return w.byte(T_NULL);
  switch (typeof v) {
    case "bigint": {
      w.byte(T_INT64);
      f64.setBigInt64(0, v);
      f64.setUint8(0, f64.getUint8(0) ^ 0x80);
      w.ensure(8);
      for (let i = 0; i < 8; i++) w.buf[w.len++] = f64.getUint8(i);
      return;
    }
    case "number": {
      w.byte(T_FLOAT64);
      f64.setFloat64(0, Object.is(v, -0) ? 0 : v);
      const negative = f64.getUint8(0) & 0x80;
      w.ensure(8);
      for (let i = 0; i < 8; i++) {
        const b = f64.getUint8(i);
        w.buf[w.len++] = negative ? ~b & 0xff : i === 0 ? b ^ 0x80 : b;
      }
      return;
    }
    case "boolean":
      w.byte(T_BOOLEAN);
      return w.byte(v ? 1 : 0);
    case "string":
      w.byte(T_STRING);
      return w.bytes(Buffer.from(v, "utf8"));
  }
  if (v instanceof ArrayBuffer) {
    w.byte(T_BYTES);
    return w.bytes(new Uint8Array(v));
  }
  if (Array.isArray(v)) {
    w.byte(T_ARRAY);
    for (const item of v) write(w, item);
    return w.byte(0);
  }
  w.byte(T_OBJECT);
  for (const key of Object.keys(v).sort()) {
    const field = (v as Record<string, Value>)[key];
    if (field === undefined) continue;
    w.bytes(Buffer.from(key, "utf8"));
    write(w, field);
  }
  w.byte(0);
}

export function encodeKey(values: (Value | undefined)[]): Buffer {
  const w = new Writer();
  for (const v of values) write(w, v);
  return w.result();
}

export function compareValues(a: Value | undefined, b: Value | undefined): number {
  return Buffer.compare(encodeKey([a]), encodeKey([b]));
}

/** The key right after every key that starts with `prefix`. */
export function prefixEnd(prefix: Buffer): Buffer {
  return Buffer.concat([prefix, Buffer.from([TOP])]);
}

export function fieldValue(doc: Record<string, any>, path: string): Value | undefined {
  let cur: any = doc;
  for (const part of path.split(".")) {
    if (cur === null || typeof cur !== "object" || Array.isArray(cur) || cur instanceof ArrayBuffer) return undefined;
    cur = cur[part];
  }
  return cur;
}

/** Index key of a document: the indexed fields, then _creationTime and _id. */
export function indexKey(doc: Record<string, any>, fields: string[]): Buffer {
  return encodeKey([...fields.map((f) => fieldValue(doc, f)), doc._creationTime, doc._id]);
}
