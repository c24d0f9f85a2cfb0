// Field names in sorted order, as results and the keys of nested calls are written.
// The objects written run after run have a handful of shapes (a rail row, a message
// view, a call's arguments) whose fields come in the same order each time, so each
// order is sorted once and found again by comparing names, which are interned.

/** Orders kept per number of fields; a new one beyond this takes the oldest's place. */
const PER_LENGTH = 8;
/** Objects with more fields are sorted each time. */
const MAX_FIELDS = 32;

type Order = { given: readonly string[]; sorted: readonly string[] };
const byLength: Order[][] = [];
const nextSlot: number[] = [];

const byCodeUnits = (a: string, b: string) => (a === b ? 0 : a < b ? -1 : 1);

/** `keys` (as Object.keys gives them) in sorted order; the array returned is shared: read it, never change it. */
export function sortedFields(keys: readonly string[]): readonly string[] {
  const n = keys.length;
  if (n < 2) return keys;
  if (n > MAX_FIELDS) return [...keys].sort(byCodeUnits);
  const orders = (byLength[n] ??= []);
  for (const o of orders) if (sameOrder(o.given, keys)) return o.sorted;
  const order = { given: [...keys], sorted: [...keys].sort(byCodeUnits) };
  if (orders.length < PER_LENGTH) orders.push(order);
  else {
    const slot = nextSlot[n] ?? 0;
    orders[slot] = order;
    nextSlot[n] = (slot + 1) % PER_LENGTH;
  }
  return order.sorted;
}

function sameOrder(a: readonly string[], b: readonly string[]) {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
