// Turns a query's source (a full table scan or an index range) into the span of
// index keys to scan.
import { jsonToConvex, type Value } from "convex/values";
import { CREATION_INDEX } from "../storage.js";
import { encodeKey, prefixEnd } from "../keys.js";
import { isJsonObject, jsonArray, jsonObject, shown, text } from "./fields.js";
import type { JSONValue, JsonObject } from "./types.js";

export const LOWEST = Buffer.alloc(0);
export const HIGHEST = Buffer.from([0xff]);

export type Plan = { index: string; lo: Buffer; hi: Buffer; desc: boolean };
/** Declared index fields by table and index name. */
export type Indexes = Map<string, Map<string, string[]>>;

/** The smallest key after `key`. */
export function after(key: Buffer) {
  return Buffer.concat([key, Buffer.from([0])]);
}

/** A range expression's value: `{"$undefined": …}` stands for undefined. */
function rangeValue(json: JSONValue): Value | undefined {
  return isJsonObject(json) && "$undefined" in json ? undefined : jsonToConvex(json);
}

export function planRange(indexes: Indexes, source: JsonObject): Plan {
  const desc = source.order === "desc";
  if (source.type === "FullTableScan") {
    return { index: `${text(source, "tableName")}.${CREATION_INDEX}`, lo: LOWEST, hi: HIGHEST, desc };
  }
  if (source.type !== "IndexRange") throw new Error(`${shown(source.type)} queries are not supported by this backend.`);
  const full = text(source, "indexName");
  const dot = full.lastIndexOf(".");
  const table = full.slice(0, dot);
  const name = full.slice(dot + 1);
  const declared = indexes.get(table)?.get(name);
  if (declared === undefined) {
    if (name === CREATION_INDEX) return { index: `${table}.${CREATION_INDEX}`, lo: LOWEST, hi: HIGHEST, desc };
    throw new Error(`Index ${full} not found.`);
  }
  const fields = [...declared, "_creationTime", "_id"];
  const eqs: (Value | undefined)[] = [];
  let lower: { value: Value | undefined; inclusive: boolean } | null = null;
  let upper: { value: Value | undefined; inclusive: boolean } | null = null;
  let boundField: string | null = null;
  for (const item of jsonArray(source.range, "An index range")) {
    const r = jsonObject(item, "An index range expression");
    const value = rangeValue(r.value ?? null);
    if (r.type === "Eq") {
      if (lower || upper || r.fieldPath !== fields[eqs.length]) {
        throw new Error(`Incorrect field used in \`withIndex\`, expected "${fields[eqs.length]}", got "${shown(r.fieldPath)}"`);
      }
      eqs.push(value);
      continue;
    }
    const field: string = boundField ?? fields[eqs.length];
    if (r.fieldPath !== field) {
      throw new Error(`Incorrect field used in \`withIndex\`, expected "${field}", got "${shown(r.fieldPath)}"`);
    }
    boundField = field;
    const bound = { value, inclusive: r.type === "Gte" || r.type === "Lte" };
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
