// Values handed to many runs at once: converted once and deeply frozen, so that a
// function cannot change what other runs see. Objects frozen here are known to stay
// as they are, which lets their text and their checks be kept (see resultText).
import { jsonToConvex, type Value } from "convex/values";
import type { JSONValue } from "./types.js";

const frozen = new WeakSet<object>();

/** An item of a list frozen here: the list and its index there. */
export type Place = { readonly list: readonly unknown[]; readonly at: number };
const places = new WeakMap<object, Place>();
/** Lists a function froze whose items were placed (see placeItems). */
const placed = new WeakSet<readonly unknown[]>();

/**
 * Lists at least this long note where each object item sits: a member's list made of
 * a shared one's items in order (a space's read marks less the viewer's own) is
 * written and checked in runs of the shared list rather than item by item.
 */
export const PLACED_MIN = 32;

/** Where `x` sits in a long list frozen here, if it does. */
export function placeOf(x: object): Place | undefined {
  return places.get(x);
}

/** Whether `x` was frozen here, all the way down. */
export function isSharedFrozen(x: object): boolean {
  return frozen.has(x);
}

/**
 * The value of `json`, frozen all the way down; null when it holds bytes (an
 * ArrayBuffer's contents cannot be frozen), which every caller then converts anew.
 */
export function frozenValue(json: JSONValue): { value: Value } | null {
  const value = jsonToConvex(json);
  return freezeAll(value) ? { value } : null;
}

/**
 * `frozenValue` of a JSON text. A text without a `"$` (the key of an encoded value:
 * bytes, integers, special floats) or a `"__proto__"` key is its own value once parsed:
 * converting it would make an equal copy (the same rule as the syscalls' documents).
 */
export function frozenValueOfText(text: string): { value: Value } | null {
  const json = JSON.parse(text) as JSONValue;
  if (text.includes('"$') || text.includes('"__proto__"')) return frozenValue(json);
  const value = json as Value;
  return freezeAll(value) ? { value } : null;
}

/**
 * Notes where each object item of `list` sits, for a long list a function froze itself
 * (once its text is kept): a reader's list made of its items in order, less a few of
 * their own, is then written and checked in runs of it. Items placed before keep their place.
 */
export function placeItems(list: readonly unknown[]) {
  if (list.length < PLACED_MIN || placed.has(list)) return;
  placed.add(list);
  for (let at = 0; at < list.length; at++) {
    const item = list[at];
    if (typeof item === "object" && item !== null && !places.has(item)) places.set(item, { list, at });
  }
}

function freezeAll(x: Value): boolean {
  if (x === null || typeof x !== "object") return true;
  if (x instanceof ArrayBuffer) return false;
  const children: unknown[] = Array.isArray(x) ? x : Object.values(x);
  for (const child of children) if (!freezeAll(child as Value)) return false;
  if (Array.isArray(x) && x.length >= PLACED_MIN) {
    for (let at = 0; at < x.length; at++) {
      const item = x[at];
      if (typeof item === "object" && item !== null) places.set(item, { list: x, at });
    }
  }
  Object.freeze(x);
  frozen.add(x);
  return true;
}
