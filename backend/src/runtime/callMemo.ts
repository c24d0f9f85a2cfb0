// The nested calls a live query's last run found kept, by their place in the run: a
// run mostly makes the calls the run before made (a rail's few calls per row), so
// each is found by comparing its arguments with the last run's, not by a walk down
// the index, whose maps are as large as the company.
import type { CallNode, PlainArgs } from "./callIndex.js";

/** A call as made: its function, its fields and values side by side in their given order, and where it was found. */
type Call<T> = { path: string; fields: unknown[]; node: CallNode<T>; era: number };

export class CallMemo<T> {
  private now: (Call<T> | undefined)[] = [];
  private at = 0;

  constructor(private readonly last: readonly (Call<T> | undefined)[] = []) {}

  /**
   * What is filed now for the call the last run made at this place, when this call is
   * the same (function, fields in the same order, the same values) and the index is of
   * the same `era`; undefined otherwise. Then call `same` on a find, else `found` or `missed`.
   */
  again(path: string, args: PlainArgs, era: number): T | undefined {
    const c = this.last[this.at];
    if (c === undefined || c.path !== path || c.era !== era) return undefined;
    const fields = c.fields;
    let i = 0;
    for (const f in args) {
      if (i >= fields.length || fields[i] !== f || !Object.is(fields[i + 1], args[f])) return undefined;
      i += 2;
    }
    return i === fields.length ? c.node.item : undefined;
  }

  /** This place's call found again where the last run found it. */
  same() {
    this.now[this.at] = this.last[this.at];
    this.at++;
  }

  /** This place's call found in the index at `node`: the next run looks there first. */
  found(path: string, args: PlainArgs, node: CallNode<T>, era: number) {
    const fields: unknown[] = [];
    for (const f in args) fields.push(f, args[f]);
    this.now[this.at++] = { path, fields, node, era };
  }

  /** This place's call not kept: the next run looks it up. */
  missed() {
    this.now[this.at++] = undefined;
  }

  /** The memo the next run of the same query starts from. */
  next(): CallMemo<T> {
    return new CallMemo(this.now);
  }
}
