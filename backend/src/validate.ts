// Checks values against the JSON form of convex validators (what exportArgs/exportReturns give).
import { convexToJson, type Value } from "convex/values";
import { preview } from "./input/echo.js";
import { fieldOf } from "./runtime/fields.js";
import type { JSONValue } from "./runtime/types.js";

export type ValidatorJson =
  | { type: "null" | "number" | "bigint" | "boolean" | "string" | "bytes" | "any" | "float64" | "int64" }
  | { type: "literal"; value: JSONValue }
  | { type: "id"; tableName: string }
  | { type: "array"; value: ValidatorJson }
  | { type: "record"; keys: ValidatorJson; values: { fieldType: ValidatorJson; optional: boolean } }
  | { type: "union"; value: ValidatorJson[] }
  | { type: "object"; value: Record<string, { fieldType: ValidatorJson; optional: boolean }> };

export class ValidationError extends Error {}

/** The value as the client wrote it, cut to a short prefix: errors never echo a whole value. */
function show(value: Value | undefined): string {
  return preview(value);
}

export function describe(v: ValidatorJson): string {
  switch (v.type) {
    case "literal":
      return `v.literal(${JSON.stringify(v.value)})`;
    case "id":
      return `v.id("${v.tableName}")`;
    case "array":
      return `v.array(${describe(v.value)})`;
    case "record":
      return `v.record(${describe(v.keys)}, ${describe(v.values.fieldType)})`;
    case "union":
      return `v.union(${v.value.map(describe).join(", ")})`;
    case "object":
      return `v.object({${Object.entries(v.value)
        .map(([k, f]) => `${k}: ${f.optional ? `v.optional(${describe(f.fieldType)})` : describe(f.fieldType)}`)
        .join(", ")}})`;
    case "number":
    case "float64":
      return "v.float64()";
    case "bigint":
    case "int64":
      return "v.int64()";
    default:
      return `v.${v.type}()`;
  }
}

function isPlainObject(value: unknown): value is Record<string, Value> {
  if (typeof value !== "object" || value === null || Array.isArray(value) || value instanceof ArrayBuffer) return false;
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype || fieldOf(fieldOf(proto, "constructor"), "name") === "Object";
}

/** Where in the value a check is: built into text only when the check fails. */
type Path = { parent: Path; key: string | number } | null;

function pathText(path: Path, base: string): string {
  const keys: (string | number)[] = [];
  for (let p = path; p; p = p.parent) keys.push(p.key);
  let out = base;
  for (let i = keys.length - 1; i >= 0; i--) out += typeof keys[i] === "number" ? `[${keys[i]}]` : `.${keys[i]}`;
  return out;
}

/** A failed check inside a union's option: the union says why, not the option. */
const FAILED = "";

function mismatchText(v: ValidatorJson, value: Value | undefined, at: Path, base: string) {
  return `Value does not match validator.\nPath: ${pathText(at, base) || "(root)"}\nValue: ${show(value)}\nValidator: ${describe(v)}`;
}

function fail(v: ValidatorJson, value: Value | undefined, at: Path, base: string, quiet: boolean) {
  return quiet ? FAILED : mismatchText(v, value, at, base);
}

/** Returns null when `value` matches, else a sentence saying where and why it does not. */
export function check(v: ValidatorJson, value: Value | undefined, path: string, idTable: (id: string) => string | null): string | null {
  return checkAt(v, value, null, path, idTable, false);
}

/**
 * A value that matches costs no text: paths and sentences are made only for a
 * failure, and not at all while `quiet` (trying a union's options).
 */
function checkAt(v: ValidatorJson, value: Value | undefined, at: Path, base: string, idTable: (id: string) => string | null, quiet: boolean): string | null {
  switch (v.type) {
    case "null":
      return value === null ? null : fail(v, value, at, base, quiet);
    case "number":
    case "float64":
      return typeof value === "number" ? null : fail(v, value, at, base, quiet);
    case "bigint":
    case "int64":
      return typeof value === "bigint" ? null : fail(v, value, at, base, quiet);
    case "boolean":
      return typeof value === "boolean" ? null : fail(v, value, at, base, quiet);
    case "string":
      return typeof value === "string" ? null : fail(v, value, at, base, quiet);
    case "bytes":
      return value instanceof ArrayBuffer ? null : fail(v, value, at, base, quiet);
    case "literal": {
      const want = v.value;
      const same = typeof value === "bigint" ? typeof want === "object" && want !== null && "$integer" in want : value === want;
      if (typeof value === "bigint") return same && JSON.stringify(convexToJson(value)) === JSON.stringify(want) ? null : fail(v, value, at, base, quiet);
      return same ? null : fail(v, value, at, base, quiet);
    }
    case "id": {
      if (typeof value !== "string") return fail(v, value, at, base, quiet);
      const table = idTable(value);
      if (table !== v.tableName) {
        return quiet ? FAILED : `${mismatchText(v, value, at, base)}\nThe value is not an ID of the table "${v.tableName}".`;
      }
      return null;
    }
    case "array": {
      if (!Array.isArray(value)) return fail(v, value, at, base, quiet);
      for (let i = 0; i < value.length; i++) {
        const err = checkAt(v.value, value[i], { parent: at, key: i }, base, idTable, quiet);
        if (err !== null) return err;
      }
      return null;
    }
    case "record": {
      if (!isPlainObject(value)) return fail(v, value, at, base, quiet);
      for (const [k, item] of Object.entries(value)) {
        if (item === undefined) continue;
        const keyErr = checkAt(v.keys, k, { parent: at, key: k }, base, idTable, quiet);
        if (keyErr !== null) return keyErr;
        const err = checkAt(v.values.fieldType, item, { parent: at, key: k }, base, idTable, quiet);
        if (err !== null) return err;
      }
      return null;
    }
    case "union":
      return v.value.some((option) => checkAt(option, value, at, base, idTable, true) === null) ? null : fail(v, value, at, base, quiet);
    case "object": {
      if (!isPlainObject(value)) return fail(v, value, at, base, quiet);
      for (const [k, field] of Object.entries(v.value)) {
        // Own fields only: `constructor` or `__proto__` are not fields of every object.
        const item = Object.hasOwn(value, k) ? value[k] : undefined;
        if (item === undefined) {
          if (!field.optional) {
            if (quiet) return FAILED;
            return `Object is missing the required field \`${k}\`. Consider wrapping the field validator in \`v.optional(...)\` if this is expected.\n\nObject: ${show(value)}\nValidator: ${describe(v)}`;
          }
          continue;
        }
        const err = checkAt(field.fieldType, item, { parent: at, key: k }, base, idTable, quiet);
        if (err !== null) return err;
      }
      for (const k of Object.keys(value)) {
        if (!Object.hasOwn(v.value, k) && value[k] !== undefined) {
          if (quiet) return FAILED;
          return `Object contains extra field \`${k}\` that is not in the validator.\n\nObject: ${show(value)}\nValidator: ${describe(v)}`;
        }
      }
      return null;
    }
  }
  return null;
}

/**
 * Whether a value in its JSON form (as a function's result text parses) surely
 * matches, without turning it into values first. False means "not sure": the caller
 * checks the decoded value with `check`, which also says why it fails. Encoded
 * values (`$integer`, `$bytes`, `$float`) are always left to `check`.
 */
export function surelyMatchesJson(v: ValidatorJson, x: unknown, idTable: (id: string) => string | null): boolean {
  const scalar = surelyMatchesScalar(v, x, idTable);
  if (scalar !== undefined) return scalar;
  switch (v.type) {
    case "any":
      return x !== undefined && !encoded(x);
    case "array":
      if (!Array.isArray(x)) return false;
      for (const item of x) if (!surelyMatchesJson(v.value, item, idTable)) return false;
      return true;
    case "record":
      if (!plainJsonObject(x)) return false;
      for (const k in x) if (!surelyMatchesJson(v.keys, k, idTable) || !surelyMatchesJson(v.values.fieldType, x[k], idTable)) return false;
      return true;
    case "union":
      for (const option of v.value) if (surelyMatchesJson(option, x, idTable)) return true;
      return false;
    case "object": {
      if (!plainJsonObject(x)) return false;
      let present = 0;
      for (const k in v.value) {
        if (!Object.hasOwn(x, k)) {
          if (!v.value[k].optional) return false;
          continue;
        }
        present++;
        if (!surelyMatchesJson(v.value[k].fieldType, x[k], idTable)) return false;
      }
      // No field beyond the validator's.
      return Object.keys(x).length === present;
    }
    default:
      return false;
  }
}

/**
 * Whether a value surely matches a validator of plain values (numbers, strings, ids...),
 * written alike as a value and as JSON; undefined for the other validators.
 */
export function surelyMatchesScalar(v: ValidatorJson, x: unknown, idTable: (id: string) => string | null): boolean | undefined {
  switch (v.type) {
    case "null":
      return x === null;
    case "number":
    case "float64":
      return typeof x === "number";
    case "boolean":
      return typeof x === "boolean";
    case "string":
      return typeof x === "string";
    case "literal":
      return v.value !== null && typeof v.value !== "object" && x === v.value;
    case "id":
      return typeof x === "string" && idTable(x) === v.tableName;
    default:
      return undefined;
  }
}

/** A JSON object that stands for an object value (no encoded value, no reserved field). */
function plainJsonObject(x: unknown): x is Record<string, unknown> {
  if (typeof x !== "object" || x === null || Array.isArray(x)) return false;
  for (const k in x) if (k.charCodeAt(0) === 36 /* $ */) return false;
  return true;
}

function encoded(x: unknown): boolean {
  if (Array.isArray(x)) return x.some(encoded);
  if (typeof x !== "object" || x === null) return false;
  for (const k in x) if (k.charCodeAt(0) === 36 || encoded((x as Record<string, unknown>)[k])) return true;
  return false;
}

