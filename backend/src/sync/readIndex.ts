// Which live queries read which documents and index ranges, so that a commit finds
// the queries it may have changed without looking at the others.
import type { ReadSet } from "../runtime.js";
import type { Write } from "../storage.js";
import { indexKey } from "../keys.js";

export type Indexed = { reads: ReadSet | null; valid: boolean };

export class ReadIndex<S extends Indexed> {
  private byTable = new Map<string, Set<S>>();
  private byDoc = new Map<string, Set<S>>();

  /** `fieldsOf` gives an index's declared fields, to compute a written document's keys. */
  constructor(private readonly fieldsOf: (table: string, index: string) => string[]) {}

  get watchedDocuments() {
    return this.byDoc.size;
  }

  get tableWatches() {
    let n = 0;
    for (const set of this.byTable.values()) n += set.size;
    return n;
  }

  add(sub: S) {
    if (!sub.reads) return;
    for (const r of sub.reads.ranges) {
      let set = this.byTable.get(r.table);
      if (!set) this.byTable.set(r.table, (set = new Set()));
      set.add(sub);
    }
    for (const id of sub.reads.docs) {
      let set = this.byDoc.get(id);
      if (!set) this.byDoc.set(id, (set = new Set()));
      set.add(sub);
    }
  }

  remove(sub: S) {
    if (!sub.reads) return;
    for (const r of sub.reads.ranges) this.byTable.get(r.table)?.delete(sub);
    for (const id of sub.reads.docs) {
      const set = this.byDoc.get(id);
      set?.delete(sub);
      if (set && set.size === 0) this.byDoc.delete(id);
    }
  }

  /** Marks invalid every valid query whose reads the writes touched, calling `onInvalid` for each. */
  invalidate(writes: Write[], onInvalid: (sub: S) => void) {
    const mark = (sub: S) => {
      sub.valid = false;
      onInvalid(sub);
    };
    for (const w of writes) {
      for (const sub of this.byDoc.get(w.id) ?? []) if (sub.valid) mark(sub);
      const candidates = this.byTable.get(w.table);
      if (!candidates) continue;
      // The written document's old and new keys, per index, computed once for all candidates.
      const keys = new Map<string, (Buffer | null)[]>();
      for (const sub of candidates) {
        if (!sub.valid) continue;
        for (const r of sub.reads!.ranges) {
          if (r.table !== w.table) continue;
          let pair = keys.get(r.index);
          if (!pair) {
            const fields = this.fieldsOf(w.table, r.index);
            pair = [w.before ? indexKey(w.before, fields) : null, w.after ? indexKey(w.after, fields) : null];
            keys.set(r.index, pair);
          }
          if (pair.some((k) => k !== null && Buffer.compare(k, r.lo) >= 0 && Buffer.compare(k, r.hi) < 0)) {
            mark(sub);
            break;
          }
        }
      }
    }
  }
}
