// The list of shared parts a run used, as a query worker posts it to the pool's thread.
// A rail's run takes a few dozen parts and its list changes with every message (the
// parts' versions do), so each part's key travels once per worker: later lists name it
// by a number, and the list itself is two typed arrays, which cost next to nothing to
// post. Both ends keep the numbers in step: the worker numbers keys in the order it
// first sends them, and the pool's thread reads every result the worker posts, in order.
import { hash, randomBytes } from "node:crypto";
import type { SharedUse } from "./exec.js";
import type { ReadSet, Range } from "./types.js";

export type WireReads = { docs: string[]; ranges: { table: string; index: string; lo: Uint8Array; hi: Uint8Array }[] };

/**
 * `ids`/`ts`: each part's number and the snapshot its version was computed at.
 * `newKeys`: the keys of the numbers first used here, in order; `reset`: the numbers
 * given so far are void (the worker started over). `computed`: parts this run computed,
 * by their place in the list.
 */
export type WireParts = {
  ids: Uint32Array;
  ts: BigUint64Array;
  newKeys?: string[];
  reset?: true;
  computed?: { at: number; reads: WireReads; digest?: string }[];
};

/** Keys a worker numbers before starting over: a bound on both ends' tables. */
const MAX_KEYS = 200_000;

// Keys are copied out of the shared buffer pool: a view into it would carry the whole pool slab across.
export function wireReads({ docs, ranges }: ReadSet): WireReads {
  return { docs: [...docs], ranges: ranges.map((r) => ({ table: r.table, index: r.index, lo: new Uint8Array(r.lo), hi: new Uint8Array(r.hi) })) };
}

export function readSetOf(r: WireReads): ReadSet {
  const buffer = (x: Uint8Array) => Buffer.from(x.buffer, x.byteOffset, x.byteLength);
  return { docs: new Set(r.docs), ranges: r.ranges.map((x): Range => ({ ...x, lo: buffer(x.lo), hi: buffer(x.hi) })) };
}

/** Bytes before a list's versions: the era, padded so that the versions start aligned. */
const ERA_BYTES = 16;

/** The worker's end: numbers for keys, and the key of a list (the same list, the same key). */
export class PartNumbers {
  private ids = new Map<string, number>();
  /**
   * Stands for the numbers given since the worker last started over: a part's slot
   * noted under it holds its key's number, found without a look-up in \`ids\`, which
   * grows with the company (every read mark makes a key) and misses the cache.
   */
  private numbering = {};
  private fresh = true;
  // Lists of different workers, or of one before it started over, never share a key.
  private era = newEra();

  constructor(private readonly maxKeys = MAX_KEYS) {}

  /**
   * The list as posted, and its key: a hash of the era, the versions and the numbers,
   * written side by side in one buffer (the numbers stand for the same keys while the
   * era lasts). Keys are numbered first, so one pass serves both.
   */
  list(uses: SharedUse[]): { parts: WireParts; key: string } {
    // Counted only near the bound: far from it, no list can pass it.
    let unnumbered = 0;
    if (this.ids.size + uses.length > this.maxKeys) for (const u of uses) if (!this.ids.has(u.key)) unnumbered++;
    if (this.ids.size + unnumbered > this.maxKeys) {
      this.ids.clear();
      this.numbering = {};
      this.fresh = true;
      this.era = newEra();
    }
    const n = uses.length;
    const bytes = new Uint8Array(ERA_BYTES + 12 * n);
    bytes.set(this.era);
    const parts: WireParts = { ids: new Uint32Array(bytes.buffer, ERA_BYTES + 8 * n, n), ts: new BigUint64Array(bytes.buffer, ERA_BYTES, n) };
    if (this.fresh) {
      parts.reset = true;
      this.fresh = false;
    }
    for (let i = 0; i < n; i++) {
      const u = uses[i];
      const slot = u.slot;
      let id = slot !== undefined && slot.numbering === this.numbering ? slot.id : this.ids.get(u.key);
      if (id === undefined) {
        id = this.ids.size;
        this.ids.set(u.key, id);
        (parts.newKeys ??= []).push(u.key);
      }
      if (slot !== undefined && slot.numbering !== this.numbering) {
        slot.id = id;
        slot.numbering = this.numbering;
      }
      parts.ids[i] = id;
      parts.ts[i] = u.ts;
      if (u.reads) (parts.computed ??= []).push({ at: i, reads: wireReads(u.reads), ...(u.digest === undefined ? {} : { digest: u.digest }) });
    }
    // One-shot: a hash object per run costs more than the hashing.
    return { parts, key: hash("sha1", bytes, "base64") };
  }
}

function newEra() {
  return randomBytes(ERA_BYTES);
}

/** The pool's end, one per worker: keys by number. */
export class PartKeys {
  private keys: string[] = [];
  /**
   * Per number, the use last read back for it, taken and not computed, with its version
   * as two 32-bit words: the members' lists of one wave name the same parts at the same
   * versions, and share one object each instead of making thousands per wave.
   */
  private last: (SharedUse | undefined)[] = [];
  private lastLow: number[] = [];
  private lastHigh: number[] = [];

  /** Takes in the numbers a result gives; called for every result the worker posts, in order. */
  learn(parts: WireParts | undefined) {
    if (!parts) return;
    if (parts.reset) {
      this.keys = [];
      this.last = [];
      this.lastLow = [];
      this.lastHigh = [];
    }
    if (parts.newKeys) for (const k of parts.newKeys) this.keys.push(k);
  }

  /** The list as the live queries take it. A use taken, not computed, may be another list's too: it is never changed. */
  uses(parts: WireParts): SharedUse[] {
    const n = parts.ids.length;
    const out: SharedUse[] = new Array<SharedUse>(n);
    // The versions read as words, not as a new bigint each, to find those read before.
    const words = new Uint32Array(parts.ts.buffer, parts.ts.byteOffset, 2 * n);
    const little = LITTLE_ENDIAN ? 0 : 1;
    for (let i = 0; i < n; i++) {
      const id = parts.ids[i];
      const key = this.keys[id];
      if (key === undefined) throw new Error(`a worker named a shared part by a number it never gave (${id})`);
      const low = words[2 * i + little];
      const high = words[2 * i + 1 - little];
      const last = this.last[id];
      if (last !== undefined && this.lastLow[id] === low && this.lastHigh[id] === high) {
        out[i] = last;
        continue;
      }
      const use: SharedUse = { key, ts: parts.ts[i], reads: null };
      out[i] = use;
      this.last[id] = use;
      this.lastLow[id] = low;
      this.lastHigh[id] = high;
    }
    for (const c of parts.computed ?? []) {
      const u = out[c.at];
      out[c.at] = { key: u.key, ts: u.ts, reads: readSetOf(c.reads), digest: c.digest };
    }
    return out;
  }
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
