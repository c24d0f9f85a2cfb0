// Document ids: the creation millisecond, random bytes, the table's number and a
// checksum, in base32. The table is recoverable from the id alone, and a mistyped id
// fails the checksum. Later ids sort later, so a new document lands at the end of the
// documents table instead of on a random page of it: a group of inserts then writes
// a few pages at commit, not one per document.
import { fillRandom } from "./random.js";

const ALPHABET = "0123456789abcdefghjkmnpqrstvwxyz";
const DECODE = new Map([...ALPHABET].map((c, i) => [c, i]));
const TIME_BYTES = 6;
const RANDOM_BYTES = 8;
const TABLE_AT = TIME_BYTES + RANDOM_BYTES;
const ID_BYTES = TABLE_AT + 4 + 2;

function checksum(bytes: Uint8Array, len: number): number {
  let a = 0;
  let b = 0;
  for (let i = 0; i < len; i++) {
    a = (a + bytes[i]) % 255;
    b = (b + a) % 255;
  }
  return (b << 8) | a;
}

function encode(bytes: Uint8Array): string {
  let out = "";
  let acc = 0;
  let bits = 0;
  for (const byte of bytes) {
    acc = (acc << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += ALPHABET[(acc >>> (bits - 5)) & 31];
      bits -= 5;
    }
    acc &= (1 << bits) - 1;
  }
  if (bits > 0) out += ALPHABET[(acc << (5 - bits)) & 31];
  return out;
}

function decode(text: string): Uint8Array | null {
  const out: number[] = [];
  let acc = 0;
  let bits = 0;
  for (const ch of text) {
    const v = DECODE.get(ch);
    if (v === undefined) return null;
    acc = (acc << 5) | v;
    bits += 5;
    if (bits >= 8) {
      out.push((acc >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
    acc &= (1 << bits) - 1;
  }
  return Uint8Array.from(out);
}

/** A new id in the table numbered `tableNumber`, made at `atMs` (milliseconds since 1970). */
export function newId(tableNumber: number, atMs: number): string {
  const bytes = Buffer.alloc(ID_BYTES);
  bytes.writeUIntBE(Math.min(Math.max(Math.floor(atMs), 0), 2 ** 48 - 1), 0, TIME_BYTES);
  fillRandom(bytes, TIME_BYTES, RANDOM_BYTES);
  bytes.writeUInt32BE(tableNumber, TABLE_AT);
  bytes.writeUInt16BE(checksum(bytes, ID_BYTES - 2), ID_BYTES - 2);
  return encode(bytes);
}

/** The table number an id belongs to, or null when the text is not an id. */
export function idTableNumber(id: string): number | null {
  if (typeof id !== "string" || id.length !== Math.ceil((ID_BYTES * 8) / 5)) return null;
  const bytes = decode(id);
  if (!bytes || bytes.length !== ID_BYTES) return null;
  const buf = Buffer.from(bytes);
  if (buf.readUInt16BE(ID_BYTES - 2) !== checksum(buf, ID_BYTES - 2)) return null;
  return buf.readUInt32BE(TABLE_AT);
}
