// A query's rows read lazily in index order, with its filters and limit applied,
// recording in the read set how far along the index it got.
import { docFromJson } from "../reader.js";
import type { Store } from "../storage.js";
import { evalExpr, truthy } from "../filterExpr.js";
import { planRange, after } from "./queryPlan.js";
import type { JSONValue, JsonObject, Range, ReadSet } from "./types.js";
import { jsonArray, jsonObject } from "./fields.js";

export type Stream = {
  index: string;
  lo: Buffer;
  hi: Buffer;
  desc: boolean;
  filters: JSONValue[];
  limit: number | null;
  returned: number;
  buffer: { k: Buffer; json: string }[];
  pos: Buffer | null;
  sourceDone: boolean;
  done: boolean;
  /** This stream's entry in the read set; null outside queries. */
  range: Range | null;
};

/** A query's operators (filters and limits) without its limits. */
export function withoutLimits(operators: JSONValue | undefined): JSONValue[] {
  return jsonArray(operators ?? [], "A query's operators").filter((o) => !("limit" in jsonObject(o, "A query operator")));
}

export function openStream(store: Store, reads: ReadSet | null, query: JsonObject, bounds?: { lo?: Buffer; hi?: Buffer }): Stream {
  const plan = planRange(store.indexes, jsonObject(query.source, "A query's source"));
  const lo = bounds?.lo && Buffer.compare(bounds.lo, plan.lo) > 0 ? bounds.lo : plan.lo;
  const hi = bounds?.hi && Buffer.compare(bounds.hi, plan.hi) < 0 ? bounds.hi : plan.hi;
  const filters: JSONValue[] = [];
  let limit: number | null = null;
  for (const item of jsonArray(query.operators ?? [], "A query's operators")) {
    const op = jsonObject(item, "A query operator");
    if ("filter" in op) filters.push(op.filter);
    else if ("limit" in op) {
      if (typeof op.limit !== "number") throw new Error("A query's limit must be a number.");
      limit = limit === null ? op.limit : Math.min(limit, op.limit);
    }
  }
  const table = plan.index.slice(0, plan.index.lastIndexOf("."));
  // Empty at first, at the end the scan starts from; it grows as rows are read.
  const range: Range | null = reads
    ? { table, index: plan.index.slice(table.length + 1), lo: plan.desc ? hi : lo, hi: plan.desc ? hi : lo }
    : null;
  if (range) reads!.ranges.push(range);
  return { index: plan.index, lo, hi, desc: plan.desc, filters, limit, returned: 0, buffer: [], pos: null, sourceDone: false, done: Buffer.compare(lo, hi) >= 0, range };
}

/** Widens the stream's read range to take in `key`, or the whole range at "end". */
export function widenRead(s: Stream, key: Buffer | "end") {
  if (!s.range) return;
  if (s.desc) s.range.lo = key === "end" ? s.lo : key;
  else s.range.hi = key === "end" ? s.hi : after(key);
}

/** The next row's raw JSON that passes the filters, or null at the end. */
export function nextRow(store: Store, s: Stream): string | null {
  while (!s.done) {
    if (s.limit !== null && s.returned >= s.limit) {
      s.done = true;
      break;
    }
    if (s.buffer.length === 0) {
      if (s.sourceDone) {
        s.done = true;
        widenRead(s, "end");
        break;
      }
      const batch = s.limit !== null && s.filters.length === 0 ? Math.min(256, s.limit - s.returned + 1) : 128;
      const rows = s.desc
        ? store.scan(s.index, s.lo, s.pos ?? s.hi, true, batch)
        : store.scan(s.index, s.pos ? after(s.pos) : s.lo, s.hi, false, batch);
      if (rows.length < batch) s.sourceDone = true;
      s.buffer = rows;
      continue;
    }
    const row = s.buffer.shift()!;
    s.pos = row.k;
    widenRead(s, row.k);
    if (s.filters.length) {
      const doc = docFromJson(row.json);
      if (!s.filters.every((f) => truthy(evalExpr(f, doc)))) continue;
    }
    s.returned++;
    return row.json;
  }
  return null;
}

/** Whether no row is left after the stream's position (looks one row ahead in the index). */
export function atEnd(store: Store, s: Stream): boolean {
  const more = s.desc ? store.scan(s.index, s.lo, s.pos, true, 1) : store.scan(s.index, after(s.pos!), s.hi, false, 1);
  return more.length === 0;
}
