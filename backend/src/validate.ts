// Checks values against the JSON form of convex validators (what exportArgs/exportReturns give).
import { convexToJson, type Value } from "convex/values";
import { preview } from "./input/echo.js";

export type ValidatorJson =
  | { type: "null" | "number" | "bigint" | "boolean" | "string" | "bytes" | "any" | "float64" | "int64" }
  | { type: "literal"; value: any }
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
  const proto = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype || proto?.constructor?.name === "Object";
}

/** Returns null when `value` matches, else a sentence saying where and why it does not. */
export function check(v: ValidatorJson, value: Value | undefined, path: string, idTable: (id: string) => string | null): string | null {
  const mismatch = () => `Value does not match validator.\nPath: ${path || "(root)"}\nValue: ${show(value)}\nValidator: ${describe(v)}`;
  switch (v.type) {
    case "any":
      return value === undefined ? mismatch() : null;
    case "null":
      return value === null ? null : mismatch();
    case "number":
    case "float64":
      return typeof value === "number" ? null : mismatch();
    case "bigint":
    case "int64":
      return typeof value === "bigint" ? null : mismatch();
    case "boolean":
      return typeof value === "boolean" ? null : mismatch();
    case "string":
      return typeof value === "string" ? null : mismatch();
    case "bytes":
      return value instanceof ArrayBuffer ? null : mismatch();
    case "literal": {
      const want = v.value;
      const same = typeof value === "bigint" ? typeof want === "object" && want !== null && "$integer" in want : value === want;
      if (typeof value === "bigint") return same && JSON.stringify(convexToJson(value)) === JSON.stringify(want) ? null : mismatch();
      return same ? null : mismatch();
    }
    case "id": {
      if (typeof value !== "string") return mismatch();
      const table = idTable(value);
      if (table !== v.tableName) {
        return `Value does not match validator.\nPath: ${path || "(root)"}\nValue: ${show(value)}\nValidator: ${describe(v)}\nThe value is not an ID of the table "${v.tableName}".`;
      }
      return null;
    }
    case "array": {
      if (!Array.isArray(value)) return mismatch();
      for (let i = 0; i < value.length; i++) {
        const err = check(v.value, value[i], `${path}[${i}]`, idTable);
        if (err) return err;
      }
      return null;
    }
    case "record": {
      if (!isPlainObject(value)) return mismatch();
      for (const [k, item] of Object.entries(value)) {
        if (item === undefined) continue;
        const keyErr = check(v.keys, k, `${path}.${k}`, idTable);
        if (keyErr) return keyErr;
        const err = check(v.values.fieldType, item, `${path}.${k}`, idTable);
        if (err) return err;
      }
      return null;
    }
    case "union":
      return v.value.some((option) => check(option, value, path, idTable) === null) ? null : mismatch();
    case "object": {
      if (!isPlainObject(value)) return mismatch();
      for (const [k, field] of Object.entries(v.value)) {
        // Own fields only: `constructor` or `__proto__` are not fields of every object.
        const item = Object.hasOwn(value, k) ? value[k] : undefined;
        if (item === undefined) {
          if (!field.optional) {
            return `Object is missing the required field \`${k}\`. Consider wrapping the field validator in \`v.optional(...)\` if this is expected.\n\nObject: ${show(value)}\nValidator: ${describe(v)}`;
          }
          continue;
        }
        const err = check(field.fieldType, item, `${path}.${k}`, idTable);
        if (err) return err;
      }
      for (const k of Object.keys(value)) {
        if (!Object.hasOwn(v.value, k) && value[k] !== undefined) {
          return `Object contains extra field \`${k}\` that is not in the validator.\n\nObject: ${show(value)}\nValidator: ${describe(v)}`;
        }
      }
      return null;
    }
  }
  return null;
}
