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

/** The worker's end: numbers for keys, and the key of a list (the same list, the same key). */
export class PartNumbers {
  private ids = new Map<string, number>();
  private fresh = true;
  // Lists of different workers, or of one before it started over, never share a key.
  private era = randomBytes(9).toString("base64");

  constructor(private readonly maxKeys = MAX_KEYS) {}

  /** The list's key: made from numbers, which stand for the same keys while the era lasts. */
  listKey(uses: SharedUse[]): string {
    let text = this.era;
    for (const u of uses) text += `\n${this.ids.get(u.key) ?? u.key}\n${u.ts}`;
    // One-shot: a hash object per run costs more than the hashing.
    return hash("sha1", text, "base64");
  }

  /** Numbers the list's keys (first, so that `listKey` names them by number) and writes the list. */
  wire(uses: SharedUse[]): WireParts {
    let unnumbered = 0;
    for (const u of uses) if (!this.ids.has(u.key)) unnumbered++;
    if (this.ids.size + unnumbered > this.maxKeys) {
      this.ids.clear();
      this.fresh = true;
      this.era = randomBytes(9).toString("base64");
    }
    const parts: WireParts = { ids: new Uint32Array(uses.length), ts: new BigUint64Array(uses.length) };
    if (this.fresh) {
      parts.reset = true;
      this.fresh = false;
    }
    uses.forEach((u, i) => {
      let id = this.ids.get(u.key);
      if (id === undefined) {
        id = this.ids.size;
        this.ids.set(u.key, id);
        (parts.newKeys ??= []).push(u.key);
      }
      parts.ids[i] = id;
      parts.ts[i] = u.ts;
      if (u.reads) (parts.computed ??= []).push({ at: i, reads: wireReads(u.reads), ...(u.digest === undefined ? {} : { digest: u.digest }) });
    });
    return parts;
  }

  /** Whether every key of the list has its number (only such a list can be one the pool's thread holds). */
  allNumbered(uses: SharedUse[]) {
    for (const u of uses) if (!this.ids.has(u.key)) return false;
    return true;
  }
}

/** The pool's end, one per worker: keys by number. */
export class PartKeys {
  private keys: string[] = [];

  /** Takes in the numbers a result gives; called for every result the worker posts, in order. */
  learn(parts: WireParts | undefined) {
    if (!parts) return;
    if (parts.reset) this.keys = [];
    if (parts.newKeys) for (const k of parts.newKeys) this.keys.push(k);
  }

  /** The list as the live queries take it. */
  uses(parts: WireParts): SharedUse[] {
    const out: SharedUse[] = [];
    for (let i = 0; i < parts.ids.length; i++) {
      const key = this.keys[parts.ids[i]];
      if (key === undefined) throw new Error(`a worker named a shared part by a number it never gave (${parts.ids[i]})`);
      out.push({ key, ts: parts.ts[i], reads: null });
    }
    for (const c of parts.computed ?? []) {
      out[c.at].reads = readSetOf(c.reads);
      out[c.at].digest = c.digest;
    }
    return out;
  }
}
