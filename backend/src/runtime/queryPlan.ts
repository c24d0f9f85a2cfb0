// Turns a query's source (a full table scan or an index range) into the span of
// index keys to scan.
import { jsonToConvex, type Value } from "convex/values";
import { CREATION_INDEX } from "../storage.js";
import { encodeKey, prefixEnd } from "../keys.js";

export const LOWEST = Buffer.alloc(0);
export const HIGHEST = Buffer.from([0xff]);

export type Plan = { index: string; lo: Buffer; hi: Buffer; desc: boolean };
/** Declared index fields by table and index name. */
export type Indexes = Map<string, Map<string, string[]>>;

/** The smallest key after `key`. */
export function after(key: Buffer) {
  return Buffer.concat([key, Buffer.from([0])]);
}

export function planRange(indexes: Indexes, source: any): Plan {
  const desc = source.order === "desc";
  if (source.type === "FullTableScan") {
    return { index: `${source.tableName}.${CREATION_INDEX}`, lo: LOWEST, hi: HIGHEST, desc };
  }
  if (source.type !== "IndexRange") throw new Error(`${source.type} queries are not supported by this backend.`);
  const full: string = source.indexName;
  const dot = full.lastIndexOf(".");
  const table = full.slice(0, dot);
  const name = full.slice(dot + 1);
  const declared = indexes.get(table)?.get(name);
  if (declared === undefined) {
    if (name === CREATION_INDEX) return { index: `${table}.${CREATION_INDEX}`, lo: LOWEST, hi: HIGHEST, desc };
    throw new Error(`Index ${full} not found.`);
  }
  const fields = [...declared, "_creationTime", "_id"];
  const eqs: Value[] = [];
  let lower: { value: Value; inclusive: boolean } | null = null;
  let upper: { value: Value; inclusive: boolean } | null = null;
  let boundField: string | null = null;
  for (const r of source.range as { type: string; fieldPath: string; value: any }[]) {
    const value = r.value !== null && typeof r.value === "object" && "$undefined" in r.value ? undefined : jsonToConvex(r.value);
    if (r.type === "Eq") {
      if (lower || upper || r.fieldPath !== fields[eqs.length]) {
        throw new Error(`Incorrect field used in \`withIndex\`, expected "${fields[eqs.length]}", got "${r.fieldPath}"`);
      }
      eqs.push(value as Value);
      continue;
    }
    const field: string = boundField ?? fields[eqs.length];
    if (r.fieldPath !== field) {
      throw new Error(`Incorrect field used in \`withIndex\`, expected "${field}", got "${r.fieldPath}"`);
    }
    boundField = field;
    const bound = { value: value as Value, inclusive: r.type === "Gte" || r.type === "Lte" };
    if (r.type === "Gt" || r.type === "Gte") {
      if (lower) throw new Error("Incorrect operator used in `withIndex`: a lower bound is already set.");
      lower = bound;
    } else {
      if (upper) throw new Error("Incorrect operator used in `withIndex`: an upper bound is already set.");
      upper = bound;
    }
  }
  const prefix = encodeKey(eqs);
  let lo = prefix;
  let hi = eqs.length ? prefixEnd(prefix) : HIGHEST;
  if (lower) {
    const b = Buffer.concat([prefix, encodeKey([lower.value])]);
    lo = lower.inclusive ? b : prefixEnd(b);
  }
  if (upper) {
    const b = Buffer.concat([prefix, encodeKey([upper.value])]);
    hi = upper.inclusive ? prefixEnd(b) : b;
  }
  return { index: `${table}.${name}`, lo, hi, desc };
}
