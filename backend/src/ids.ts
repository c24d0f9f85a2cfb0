// Document ids: the creation millisecond, random bytes, the table's number and a
// checksum, in base32. The table is recoverable from the id alone, and a mistyped id
// fails the checksum. Later ids sort later, so a new document lands at the end of the
// documents table instead of on a random page of it: a group of inserts then writes
// a few pages at commit, not one per document.
import { fillRandom } from "./random.js";

const ALPHABET = "0123456789abcdefghjkmnpqrstvwxyz";
/** Each character's 5-bit value by its code, -1 where it is not in the alphabet. */
const DECODE = new Int8Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i;
const TIME_BYTES = 6;
const RANDOM_BYTES = 8;
const TABLE_AT = TIME_BYTES + RANDOM_BYTES;
const ID_BYTES = TABLE_AT + 4 + 2;
/** 20 bytes are exactly 32 characters of 5 bits. */
const ID_LENGTH = (ID_BYTES * 8) / 5;
// Ids are read back often (every argument and result that names one): decoded in place.
const decoded = Buffer.alloc(ID_BYTES);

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

/** Decodes an id's characters into `decoded`; false at a character not in the alphabet. */
function decode(text: string): boolean {
  let acc = 0;
  let bits = 0;
  let at = 0;
  for (let i = 0; i < ID_LENGTH; i++) {
    const c = text.charCodeAt(i);
    const v = c < 128 ? DECODE[c] : -1;
    if (v < 0) return false;
    acc = (acc << 5) | v;
    bits += 5;
    if (bits >= 8) {
      decoded[at++] = (acc >>> (bits - 8)) & 0xff;
      bits -= 8;
    }
    acc &= (1 << bits) - 1;
  }
  return true;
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
  if (typeof id !== "string" || id.length !== ID_LENGTH || !decode(id)) return null;
  if (decoded.readUInt16BE(ID_BYTES - 2) !== checksum(decoded, ID_BYTES - 2)) return null;
  return decoded.readUInt32BE(TABLE_AT);
}
