// Reading the JSON objects the function wrappers send (syscall arguments, query
// descriptions): each field is checked where it is read, so a wrong shape fails with
// a sentence naming the field instead of somewhere further on.
import type { JSONValue, JsonObject } from "./types.js";

/** A field of anything (a thrown value, an export of the bundle), or undefined. */
export function fieldOf(value: unknown, name: string): unknown {
  return (typeof value === "object" || typeof value === "function") && value !== null && name in value
    ? (value as Record<string, unknown>)[name]
    : undefined;
}

export function isJsonObject(value: JSONValue | undefined): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function jsonObject(value: JSONValue | undefined, what: string): JsonObject {
  if (!isJsonObject(value)) throw new Error(`${what} must be an object.`);
  return value;
}

export function jsonArray(value: JSONValue | undefined, what: string): JSONValue[] {
  if (!Array.isArray(value)) throw new Error(`${what} must be an array.`);
  return value;
}

export function text(o: JsonObject, field: string): string {
  const value = o[field];
  if (typeof value !== "string") throw new Error(`\`${field}\` must be a string.`);
  return value;
}

/** A string field that may be left out (or null). */
export function optionalText(o: JsonObject, field: string): string | undefined {
  return o[field] === undefined || o[field] === null ? undefined : text(o, field);
}

/** A value a function passed, as its error messages show it. */
export function shown(value: JSONValue | undefined): string {
  return typeof value === "string" ? value : (JSON.stringify(value) ?? "undefined");
}
