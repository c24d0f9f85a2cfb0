// Which live queries a write touches. Each query's read ranges are filed under the
// longest key prefix both ends of the range share: every key inside the range starts
// with it, so a written key meets only the ranges filed under one of its own prefixes,
// and a write in one conversation costs nothing for queries reading another. Members
// watching one conversation read the same range: it is compared once for all of them.
import type { ReadSet } from "../runtime.js";
import type { Write, Doc } from "../storage.js";

type Entry<T> = { owners: Set<T>; lo: Buffer; hi: Buffer };
/** Per index: prefix length -> prefix (as latin1 text) -> range (its ends as latin1 text) -> owners. */
/** `map`'s value for `key`, made and filed the first time. */
function entryOf<K, V>(map: Map<K, V>, key: K, make: () => NoInfer<V>): V {
  let value = map.get(key);
  if (value === undefined) map.set(key, (value = make()));
  return value;
}

type Buckets<T> = Map<number, Map<string, Map<string, Entry<T>>>>;
type FiledRange<T> = { table: string; name: string; length: number; prefix: string; range: string; entry: Entry<T> };
type Filed<T> = { reads: ReadSet; ranges: FiledRange<T>[]; docs: string[] };

function sharedPrefixLength(a: Buffer, b: Buffer) {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a[i] === b[i]) i++;
  return i;
}

type KeyOf = (table: string, index: string, doc: Doc) => Buffer;

/** Whether a write touches one read set (for a result read at a snapshot older than the write). */
export function touches(reads: ReadSet, w: Write, keyOf: KeyOf): boolean {
  if (reads.docs.has(w.id)) return true;
  for (const r of reads.ranges) {
    if (r.table !== w.table) continue;
    for (const doc of [w.before, w.after]) {
      if (!doc) continue;
      const key = keyOf(w.table, r.index, doc);
      if (Buffer.compare(key, r.lo) >= 0 && Buffer.compare(key, r.hi) < 0) return true;
    }
  }
  return false;
}

/** Whether two read sets read the same ranges, in the same order, and the same documents. */
export function sameReads(a: ReadSet, b: ReadSet): boolean {
  if (a === b) return true;
  if (a.ranges.length !== b.ranges.length || a.docs.size !== b.docs.size) return false;
  for (let i = 0; i < a.ranges.length; i++) {
    const x = a.ranges[i];
    const y = b.ranges[i];
    if (x.table !== y.table || x.index !== y.index || !x.lo.equals(y.lo) || !x.hi.equals(y.hi)) return false;
  }
  for (const id of b.docs) if (!a.docs.has(id)) return false;
  return true;
}

export class ReadIndex<T> {
  /** "table.index" -> buckets of ranges. */
  private ranges = new Map<string, Buckets<T>>();
  /** table -> index names that have ranges filed, with how many. */
  private indexesOf = new Map<string, Map<string, number>>();
  private docs = new Map<string, Set<T>>();
  private filed = new Map<T, Filed<T>>();

  /**
   * @param keyOf the index key of a document in one of its table's indexes.
   */
  constructor(private keyOf: KeyOf) {}

  get size() {
    return this.filed.size;
  }

  /** What the index holds, for the health check. */
  stats() {
    let ranges = 0;
    for (const f of this.filed.values()) ranges += f.ranges.length;
    return { watchedDocuments: this.docs.size, watchedRanges: ranges };
  }

  /**
   * Files what `owner` read, replacing what it read before. A part computed afresh
   * mostly read what its last version read (a space's presence reads a range per member,
   * and a beat moves one): only the ranges and documents that differ are moved.
   */
  add(owner: T, reads: ReadSet) {
    const before = this.filed.get(owner);
    if (before && sameReads(before.reads, reads)) return;
    const old = before?.ranges ?? [];
    /** Per range filed before, whether it was read again. */
    const kept = new Uint8Array(old.length);
    const filed: Filed<T> = { reads, ranges: [], docs: [] };
    // Ranges mostly come in the order they were read last time: met in step, they are kept without a look-up.
    let next = 0;
    for (const r of reads.ranges) {
      if (Buffer.compare(r.lo, r.hi) >= 0) continue;
      const at = old[next];
      if (at !== undefined && at.table === r.table && at.name === r.index && at.entry.lo.equals(r.lo) && at.entry.hi.equals(r.hi)) {
        if (!kept[next]) keep(next);
        next++;
        continue;
      }
      const index = `${r.table}.${r.index}`;
      const length = sharedPrefixLength(r.lo, r.hi);
      const prefix = r.lo.toString("latin1", 0, length);
      const entries = entryOf(entryOf(entryOf(this.ranges, index, () => new Map()), length, () => new Map()), prefix, () => new Map());
      const range = `${r.lo.length}:${r.lo.toString("latin1")}${r.hi.toString("latin1")}`;
      let entry = entries.get(range);
      if (!entry) entries.set(range, (entry = { owners: new Set(), lo: r.lo, hi: r.hi }));
      if (entry.owners.has(owner)) {
        // Read last time out of step (those after it are met in step again), or twice now (filed once).
        const was = old.findIndex((f) => f.entry === entry);
        if (was >= 0 && !kept[was]) {
          keep(was);
          next = was + 1;
        }
        continue;
      }
      entry.owners.add(owner);
      const names = entryOf(this.indexesOf, r.table, () => new Map());
      names.set(r.index, (names.get(r.index) ?? 0) + 1);
      filed.ranges.push({ table: r.table, name: r.index, length, prefix, range, entry });
    }
    for (let i = 0; i < old.length; i++) if (!kept[i]) this.unfileRange(owner, old[i]);
    // By what was filed, not by the read set filed then (a set its maker could still change).
    const had = before?.docs.length ? new Set(before.docs) : null;
    for (const id of reads.docs) {
      filed.docs.push(id);
      if (had?.has(id)) continue;
      entryOf(this.docs, id, () => new Set()).add(owner);
    }
    if (before) for (const id of before.docs) if (!reads.docs.has(id)) this.unfileDoc(owner, id);
    this.filed.set(owner, filed);

    function keep(i: number) {
      kept[i] = 1;
      filed.ranges.push(old[i]);
    }
  }

  remove(owner: T) {
    const filed = this.filed.get(owner);
    if (!filed) return;
    this.filed.delete(owner);
    for (const f of filed.ranges) this.unfileRange(owner, f);
    for (const id of filed.docs) this.unfileDoc(owner, id);
  }

  private unfileRange(owner: T, { table, name, length, prefix, range, entry }: FiledRange<T>) {
    const names = this.indexesOf.get(table)!;
    const n = names.get(name)! - 1;
    if (n > 0) names.set(name, n);
    else {
      names.delete(name);
      if (names.size === 0) this.indexesOf.delete(table);
    }
    entry.owners.delete(owner);
    if (entry.owners.size) return;
    const index = `${table}.${name}`;
    const buckets = this.ranges.get(index)!;
    const byPrefix = buckets.get(length)!;
    const entries = byPrefix.get(prefix)!;
    entries.delete(range);
    if (entries.size) return;
    byPrefix.delete(prefix);
    if (byPrefix.size) return;
    buckets.delete(length);
    if (buckets.size === 0) this.ranges.delete(index);
  }

  private unfileDoc(owner: T, id: string) {
    const set = this.docs.get(id)!;
    set.delete(owner);
    if (set.size === 0) this.docs.delete(id);
  }

  /** Calls `visit` for every owner whose reads the write touches (an owner may come more than once). */
  touched(w: Write, visit: (owner: T) => void) {
    for (const owner of this.docs.get(w.id) ?? []) visit(owner);
    const names = this.indexesOf.get(w.table);
    if (!names) return;
    for (const name of names.keys()) {
      const buckets = this.ranges.get(`${w.table}.${name}`)!;
      const before = w.before && this.keyOf(w.table, name, w.before);
      const after = w.after && this.keyOf(w.table, name, w.after);
      if (before) visitRanges(buckets, before, visit);
      // Most updates leave a document where it was in an index: its ranges were visited.
      if (after && !(before && before.equals(after))) visitRanges(buckets, after, visit);
    }
  }
}

/** Calls `visit` for every owner of a range filed in `buckets` that holds `key`. */
function visitRanges<T>(buckets: Buckets<T>, key: Buffer, visit: (owner: T) => void) {
  for (const [length, byPrefix] of buckets) {
    if (length > key.length) continue;
    const entries = byPrefix.get(key.toString("latin1", 0, length));
    if (!entries) continue;
    for (const e of entries.values()) if (Buffer.compare(key, e.lo) >= 0 && Buffer.compare(key, e.hi) < 0) for (const owner of e.owners) visit(owner);
  }
}
