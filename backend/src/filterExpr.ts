// The filter expressions of queries (`$eq` .. `$field` trees): evaluated against one
// document with the database's own value order.
import { jsonToConvex, type Value } from "convex/values";
import type { Doc } from "./storage.js";
import { compareValues, fieldValue } from "./keys.js";
import type { JSONValue } from "./runtime/types.js";
import { isJsonObject, jsonArray, jsonObject, text } from "./runtime/fields.js";

export function truthy(v: unknown) {
  return v === true;
}

function literal(v: JSONValue): Value | undefined {
  if (isJsonObject(v) && "$undefined" in v) return undefined;
  return jsonToConvex(v);
}

function arith(op: string, x: Value | undefined, y: Value | undefined): Value | undefined {
  if (typeof x === "number" && typeof y === "number") {
    return op === "$add" ? x + y : op === "$sub" ? x - y : op === "$mul" ? x * y : op === "$div" ? x / y : x % y;
  }
  if (typeof x === "bigint" && typeof y === "bigint") {
    return op === "$add" ? x + y : op === "$sub" ? x - y : op === "$mul" ? x * y : op === "$div" ? x / y : x % y;
  }
  throw new Error(`Filter arithmetic needs two numbers of the same kind.`);
}

export function evalExpr(expr: JSONValue, doc: Doc): Value | undefined {
  const node = jsonObject(expr, "A filter expression");
  const key = Object.keys(node)[0];
  const arg = node[key];
  // The two operands of a comparison or arithmetic, evaluated.
  const both = (): [Value | undefined, Value | undefined] => {
    const [a, b] = jsonArray(arg, `The operands of ${key}`);
    return [evalExpr(a, doc), evalExpr(b, doc)];
  };
  switch (key) {
    case "$field":
      return fieldValue(doc, text(node, key));
    case "$literal":
      return literal(arg);
    case "$eq":
      return compareValues(...both()) === 0;
    case "$neq":
      return compareValues(...both()) !== 0;
    case "$lt":
      return compareValues(...both()) < 0;
    case "$lte":
      return compareValues(...both()) <= 0;
    case "$gt":
      return compareValues(...both()) > 0;
    case "$gte":
      return compareValues(...both()) >= 0;
    case "$and":
      return jsonArray(arg, "The operands of $and").every((e) => evalExpr(e, doc) === true);
    case "$or":
      return jsonArray(arg, "The operands of $or").some((e) => evalExpr(e, doc) === true);
    case "$not":
      return evalExpr(arg, doc) !== true;
    case "$neg": {
      const v = evalExpr(arg, doc);
      if (typeof v === "number" || typeof v === "bigint") return -v;
      throw new Error("Filter negation needs a number.");
    }
    case "$add":
    case "$sub":
    case "$mul":
    case "$div":
    case "$mod":
      return arith(key, ...both());
    default:
      throw new Error(`Unsupported filter expression ${key}`);
  }
}
