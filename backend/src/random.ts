// Cryptographic random bytes drawn from a pool refilled in large blocks: one
// system call per few hundred ids instead of one per id, seed and request id.
import { randomFillSync } from "node:crypto";

const POOL_SIZE = 4096;
const pool = Buffer.allocUnsafe(POOL_SIZE);
let offset = POOL_SIZE;

/** Copies `n` (at most the pool's size) fresh random bytes into `target` at `at`. */
export function fillRandom(target: Uint8Array, at: number, n: number) {
  if (offset + n > POOL_SIZE) {
    randomFillSync(pool);
    offset = 0;
  }
  pool.copy(target, at, offset, offset + n);
  // Spent bytes are never handed out twice.
  pool.fill(0, offset, offset + n);
  offset += n;
}

export function randomHex(bytes: number): string {
  const b = Buffer.allocUnsafe(bytes);
  fillRandom(b, 0, bytes);
  return b.toString("hex");
}

export function randomUint32(): number {
  const b = Buffer.allocUnsafe(4);
  fillRandom(b, 0, 4);
  return b.readUInt32LE(0);
}
