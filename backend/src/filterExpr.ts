// The filter expressions of queries (`$eq` .. `$field` trees): evaluated against one
// document with the database's own value order.
import { jsonToConvex, type Value } from "convex/values";
import type { Doc } from "./storage.js";
import { compareValues, fieldValue } from "./keys.js";

export function truthy(v: any) {
  return v === true;
}

function literal(v: any): Value | undefined {
  if (v !== null && typeof v === "object" && !Array.isArray(v) && "$undefined" in v) return undefined;
  return jsonToConvex(v);
}

function arith(op: string, x: unknown, y: unknown): Value | undefined {
  const same = (typeof x === "number" && typeof y === "number") || (typeof x === "bigint" && typeof y === "bigint");
  const a = x as any;
  const b = y as any;
  if (!same) throw new Error(`Filter arithmetic needs two numbers of the same kind.`);
  switch (op) {
    case "$add":
      return a + b;
    case "$sub":
      return a - b;
    case "$mul":
      return a * b;
    case "$div":
      return a / b;
    default:
      return a % b;
  }
}

export function evalExpr(expr: any, doc: Doc): Value | undefined {
  const key = Object.keys(expr)[0];
  const arg = expr[key];
  switch (key) {
    case "$field":
      return fieldValue(doc, arg);
    case "$literal":
      return literal(arg);
    case "$eq":
      return compareValues(evalExpr(arg[0], doc), evalExpr(arg[1], doc)) === 0;
    case "$neq":
      return compareValues(evalExpr(arg[0], doc), evalExpr(arg[1], doc)) !== 0;
    case "$lt":
      return compareValues(evalExpr(arg[0], doc), evalExpr(arg[1], doc)) < 0;
    case "$lte":
      return compareValues(evalExpr(arg[0], doc), evalExpr(arg[1], doc)) <= 0;
    case "$gt":
      return compareValues(evalExpr(arg[0], doc), evalExpr(arg[1], doc)) > 0;
    case "$gte":
      return compareValues(evalExpr(arg[0], doc), evalExpr(arg[1], doc)) >= 0;
    case "$and":
      return (arg as any[]).every((e) => evalExpr(e, doc) === true);
    case "$or":
      return (arg as any[]).some((e) => evalExpr(e, doc) === true);
    case "$not":
      return evalExpr(arg, doc) !== true;
    case "$neg": {
      const v = evalExpr(arg, doc);
      if (typeof v === "number" || typeof v === "bigint") return -v as Value;
      throw new Error("Filter negation needs a number.");
    }
    case "$add":
    case "$sub":
    case "$mul":
    case "$div":
    case "$mod":
      return arith(key, evalExpr(arg[0], doc), evalExpr(arg[1], doc));
    default:
      throw new Error(`Unsupported filter expression ${key}`);
  }
}
