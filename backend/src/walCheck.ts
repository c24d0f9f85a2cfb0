// Reads the database's write-ahead log before SQLite opens it, to tell whether its
// recovery is about to drop commits: a commit frame whose checksum chain broke (a
// torn or damaged write) is discarded with everything after it, silently.
import { existsSync, readFileSync } from "node:fs";

const HEADER = 32;
const FRAME_HEADER = 24;

/** Commits the log holds past its last intact one (0 when none, or when there is no log). */
export function droppedCommits(dbFile: string): number {
  const file = `${dbFile}-wal`;
  if (!existsSync(file)) return 0;
  const wal = readFileSync(file);
  if (wal.length < HEADER) return 0;
  const magic = wal.readUInt32BE(0);
  if (magic !== 0x377f0682 && magic !== 0x377f0683) return 0;
  const bigEndian = magic === 0x377f0683;
  const pageSize = wal.readUInt32BE(8) === 1 ? 65536 : wal.readUInt32BE(8);
  const salt1 = wal.readUInt32BE(16);
  const salt2 = wal.readUInt32BE(20);
  let [s0, s1] = checksum(wal, 0, 24, 0, 0, bigEndian);
  if (s0 !== wal.readUInt32BE(24) || s1 !== wal.readUInt32BE(28)) return 0;
  let intact = true;
  let dropped = 0;
  for (let at = HEADER; at + FRAME_HEADER <= wal.length; at += FRAME_HEADER + pageSize) {
    // Frames of an earlier pass over the file (other salts) are old, not damaged.
    if (wal.readUInt32BE(at + 8) !== salt1 || wal.readUInt32BE(at + 12) !== salt2) break;
    const commit = wal.readUInt32BE(at + 4) !== 0;
    if (intact) {
      if (at + FRAME_HEADER + pageSize > wal.length) intact = false;
      else {
        [s0, s1] = checksum(wal, at, 8, s0, s1, bigEndian);
        [s0, s1] = checksum(wal, at + FRAME_HEADER, pageSize, s0, s1, bigEndian);
        intact = s0 === wal.readUInt32BE(at + 16) && s1 === wal.readUInt32BE(at + 20);
      }
    }
    if (!intact && commit) dropped++;
  }
  return dropped;
}

/** SQLite's log checksum over `length` bytes at `from` (a multiple of 8), continuing from `s0`, `s1`. */
function checksum(buf: Buffer, from: number, length: number, s0: number, s1: number, bigEndian: boolean): [number, number] {
  for (let i = from; i < from + length; i += 8) {
    const x0 = bigEndian ? buf.readUInt32BE(i) : buf.readUInt32LE(i);
    const x1 = bigEndian ? buf.readUInt32BE(i + 4) : buf.readUInt32LE(i + 4);
    s0 = (s0 + x0 + s1) >>> 0;
    s1 = (s1 + x1 + s0) >>> 0;
  }
  return [s0, s1];
}
