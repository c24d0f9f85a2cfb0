// Kept answers found by a nested call's function and arguments themselves, without
// writing the call's key: a rail's run makes a few calls per row, and their argument
// values are mostly the same strings run after run (ids taken from other kept parts),
// so each step of the look-up costs a hash the string already holds.

import { sortedFields } from "./fieldOrder.js";

/** Arguments written as JSON exactly as the function library writes them: strings, booleans, null, and numbers JSON keeps as they are. */
export type PlainArgs = { readonly [field: string]: string | number | boolean | null };

/** Whether `args` is a plain object of such values only (not -0, NaN or the infinities, which the library writes encoded). */
export function plainArgs(args: unknown): args is PlainArgs {
  if (typeof args !== "object" || args === null || Object.getPrototypeOf(args) !== Object.prototype) return false;
  for (const field in args) {
    const value = (args as Record<string, unknown>)[field];
    const kind = typeof value;
    if (kind === "string" || kind === "boolean" || value === null) continue;
    if (kind !== "number" || !Number.isFinite(value) || Object.is(value, -0)) return false;
  }
  return true;
}

/** One step: the fields that may follow, each by its value; `up` says where it hangs. */
export type CallNode<T> = {
  item: T | undefined;
  next: Map<string, Map<unknown, CallNode<T>>>;
  up: { node: CallNode<T>; field: string; value: unknown } | { path: string };
};

/**
 * The fields in the order the function library writes them in a call's JSON (sorted),
 * whatever order the caller built the object in: a call's key has them that way.
 */
function fieldsOf(args: PlainArgs): readonly string[] {
  return sortedFields(Object.keys(args));
}

/**
 * Items by function and arguments, field by field in sorted order (the order their
 * JSON has, so two calls alike here have one key). Emptied steps are pruned.
 */
export class CallIndex<T> {
  private roots = new Map<string, CallNode<T>>();
  /** Steps held, for the bound's sake. */
  nodes = 0;

  get(path: string, args: PlainArgs): T | undefined {
    let node = this.roots.get(path);
    for (const field of fieldsOf(args)) {
      if (node === undefined) return undefined;
      node = node.next.get(field)?.get(args[field]);
    }
    return node?.item;
  }

  /** Files `item` (in place of one filed alike); the node returned is what `delete` takes. */
  set(path: string, args: PlainArgs, item: T): CallNode<T> {
    let node: CallNode<T> | undefined = this.roots.get(path);
    if (node === undefined) this.roots.set(path, (node = this.node({ path })));
    for (const field of fieldsOf(args)) {
      const value = args[field];
      let byValue: Map<unknown, CallNode<T>> | undefined = node.next.get(field);
      if (byValue === undefined) node.next.set(field, (byValue = new Map<unknown, CallNode<T>>()));
      let child: CallNode<T> | undefined = byValue.get(value);
      if (child === undefined) byValue.set(value, (child = this.node({ node, field, value })));
      node = child;
    }
    node.item = item;
    return node;
  }

  delete(node: CallNode<T>) {
    node.item = undefined;
    while (node.item === undefined && node.next.size === 0) {
      const up = node.up;
      if ("path" in up) {
        if (this.roots.get(up.path) === node) {
          this.roots.delete(up.path);
          this.nodes--;
        }
        return;
      }
      const byValue = up.node.next.get(up.field);
      // Pruned already (deleted twice).
      if (byValue?.get(up.value) !== node) return;
      byValue.delete(up.value);
      this.nodes--;
      if (byValue.size === 0) up.node.next.delete(up.field);
      node = up.node;
    }
  }

  clear() {
    this.roots.clear();
    this.nodes = 0;
  }

  private node(up: CallNode<T>["up"]): CallNode<T> {
    this.nodes++;
    return { item: undefined, next: new Map(), up };
  }
}
