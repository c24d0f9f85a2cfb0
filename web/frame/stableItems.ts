"use client";

import { useMemo } from "react";
import equal from "fast-deep-equal";

/**
 * The items of a list that is answered afresh on every change (a live query's copy),
 * each kept the same object while it says the same as before, matched by key: memoised
 * children of an unchanged item then skip their render. The same array comes back
 * when nothing changed.
 */
export function keepUnchanged<T>(before: readonly T[] | undefined, after: readonly T[], keyOf: (item: T) => string): T[] {
  if (before === undefined || before.length === 0) return after as T[];
  const old = new Map<string, T>();
  for (const item of before) old.set(keyOf(item), item);
  let same = before.length === after.length;
  const out = after.map((item, i) => {
    const was = old.get(keyOf(item));
    const kept = was !== undefined && equal(was, item) ? was : item;
    if (kept !== before[i]) same = false;
    return kept;
  });
  return same ? (before as T[]) : out;
}

/** A keeper of one list's items over its answers: hand it each answer in turn. */
export function itemKeeper<T>(keyOf: (item: T) => string): (list: readonly T[]) => T[] {
  let last: T[] | undefined;
  let lastIn: readonly T[] | undefined;
  return (list) => {
    // The same answer again (a render for something else) is looked at once.
    if (list !== lastIn) last = keepUnchanged(last, list, keyOf);
    lastIn = list;
    return last!;
  };
}

/** `keepUnchanged` across the renders of one component; pass a `keyOf` made once (a new one starts over). */
export function useStableItems<T>(list: readonly T[] | undefined, keyOf: (item: T) => string): T[] | undefined {
  const keep = useMemo(() => itemKeeper(keyOf), [keyOf]);
  return list === undefined ? undefined : keep(list);
}
