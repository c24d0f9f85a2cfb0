"use client";

import { useMemo } from "react";

/**
 * Whether two values of a backend answer say the same (plain objects, arrays and
 * scalars). No key lists are made: a whole list is compared on every answer.
 */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return Number.isNaN(a) && Number.isNaN(b);
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b) || Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let count = 0;
  for (const key in x) {
    if (!Object.hasOwn(y, key) || !sameValue(x[key], y[key])) return false;
    count++;
  }
  for (const _ in y) count--;
  return count === 0;
}

/**
 * The items of a list that is answered afresh on every change (a live query's copy),
 * each kept the same object while it says the same as before, matched by key: memoised
 * children of an unchanged item then skip their render. The same array comes back
 * when nothing changed.
 */
export function keepUnchanged<T>(before: readonly T[] | undefined, after: readonly T[], keyOf: (item: T) => string, judged?: WeakMap<object, T>): T[] {
  if (before === undefined || before.length === 0) return after as T[];
  // A live list mostly moves as a whole (one more at its end, one fewer at its start):
  // items are matched by place from the first one's, and by key only where that fails.
  const first = after.length > 0 ? keyOf(after[0]) : undefined;
  const shift = before.findIndex((item) => keyOf(item) === first);
  let byKey: Map<string, T> | null = null;
  const match = (key: string, i: number) => {
    const placed = shift < 0 ? undefined : before[i + shift];
    if (placed !== undefined && keyOf(placed) === key) return placed;
    byKey ??= new Map(before.map((item) => [keyOf(item), item]));
    return byKey.get(key);
  };
  const keep = (item: T, i: number) => {
    const was = match(keyOf(item), i);
    const kept = was !== undefined && sameValue(was, item) ? was : item;
    if (judged && typeof item === "object" && item !== null) judged.set(item, kept);
    return kept;
  };
  let same = before.length === after.length;
  const out = after.map((item, i) => {
    const kept = judged?.get(item as object) ?? keep(item, i);
    if (kept !== before[i]) same = false;
    return kept;
  });
  return same ? (before as T[]) : out;
}

/** A keeper of one list's items over its answers: hand it each answer in turn. */
export function itemKeeper<T>(keyOf: (item: T) => string): (list: readonly T[]) => T[] {
  let last: T[] | undefined;
  let lastIn: readonly T[] | undefined;
  // An answer's items are not changed in place, so an item once compared keeps its verdict:
  // an answer that reuses the last one's items (a local change on top) compares only what is new.
  const judged = new WeakMap<object, T>();
  return (list) => {
    // The same answer again (a render for something else) is looked at once.
    if (list !== lastIn) last = keepUnchanged(last, list, keyOf, judged);
    lastIn = list;
    return last!;
  };
}

/** `keepUnchanged` across the renders of one component; pass a `keyOf` made once (a new one starts over). */
export function useStableItems<T>(list: readonly T[] | undefined, keyOf: (item: T) => string): T[] | undefined {
  const keep = useMemo(() => itemKeeper(keyOf), [keyOf]);
  return list === undefined ? undefined : keep(list);
}
