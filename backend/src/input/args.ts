// Reads a call's arguments from the client's JSON: within the size and nesting
// bounds, every object's fields its own (a client's field name never becomes a
// prototype), and matching the function's validator.
import { jsonToConvex, type Value } from "convex/values";
import { check, type ValidatorJson } from "../validate.js";
import { MAX_ARGS_BYTES, MAX_VALUE_DEPTH, mib } from "./limits.js";
import { cut } from "./echo.js";
import { thrownText } from "../failures.js";
import type { JSONValue } from "../runtime/types.js";

export type ArgsResult = { ok: true; value: Value } | { ok: false; message: string };

const MAX_FIELD_NAME = 1024;

type JsonObject = { [key: string]: JSONValue };

function isObject(json: JSONValue): json is JsonObject {
  return typeof json === "object" && json !== null && !Array.isArray(json);
}

/** `{"$integer": …}` and its kind stand for one scalar, not a level of nesting. */
function isEncodedScalar(json: JsonObject): boolean {
  let count = 0;
  for (const k in json) {
    if (++count > 1 || !k.startsWith("$")) return false;
  }
  return count === 1;
}

/** Walks the value without recursion: whether it nests too deep, and whether any object has a `__proto__` field. */
function shape(json: JSONValue): { tooDeep: boolean; protoField: boolean } {
  let protoField = false;
  const stack: [JSONValue, number][] = [[json, 1]];
  while (stack.length) {
    const [item, depth] = stack.pop()!;
    if (Array.isArray(item)) {
      if (depth > MAX_VALUE_DEPTH) return { tooDeep: true, protoField };
      for (const child of item) if (typeof child === "object" && child !== null) stack.push([child, depth + 1]);
    } else if (isObject(item) && !isEncodedScalar(item)) {
      if (depth > MAX_VALUE_DEPTH) return { tooDeep: true, protoField };
      for (const k of Object.keys(item)) {
        if (k === "__proto__") protoField = true;
        const child = item[k];
        if (typeof child === "object" && child !== null) stack.push([child, depth + 1]);
      }
    }
  }
  return { tooDeep: false, protoField };
}

function checkFieldName(k: string) {
  if (k.length > MAX_FIELD_NAME) throw new Error(`Field name ${cut(k)} exceeds maximum field name length ${MAX_FIELD_NAME}.`);
  if (k.startsWith("$")) throw new Error(`Field name ${cut(k)} starts with a '$', which is reserved.`);
  for (let i = 0; i < k.length; i++) {
    const code = k.charCodeAt(i);
    if (code < 32 || code >= 127) {
      throw new Error(`Field name ${cut(k)} has invalid character '${k[i]}': Field names can only contain non-control ASCII characters`);
    }
  }
}

/** Like convex's `jsonToConvex`, but fields are defined, never assigned (call only on values `shape` passed). */
function fromJson(json: JSONValue): Value {
  if (Array.isArray(json)) return json.map(fromJson);
  if (!isObject(json)) return json;
  if (isEncodedScalar(json)) return jsonToConvex(json);
  const out: Record<string, Value> = {};
  for (const k of Object.keys(json)) {
    checkFieldName(k);
    Object.defineProperty(out, k, { value: fromJson(json[k]), enumerable: true, writable: true, configurable: true });
  }
  return out;
}

export function readArgs(path: string, json: JSONValue, validator: ValidatorJson, idTable: (id: string) => string | null): ArgsResult {
  const { tooDeep, protoField } = shape(json);
  if (tooDeep) return { ok: false, message: `ArgumentValidationError: Value is nested more than ${MAX_VALUE_DEPTH} levels deep.` };
  if (Buffer.byteLength(JSON.stringify(json) ?? "") > MAX_ARGS_BYTES) {
    return { ok: false, message: `Arguments for ${path} are too large (the limit is ${mib(MAX_ARGS_BYTES)}).` };
  }
  let value: Value;
  try {
    value = fromJson(json);
  } catch (e) {
    return { ok: false, message: `ArgumentValidationError: ${cut(thrownText(e), 300)}` };
  }
  const err = check(validator, value, "", idTable);
  if (err) return { ok: false, message: `ArgumentValidationError: ${err}` };
  // Passed a validator that allows any field name (a record, `v.any()`): still no prototype.
  if (protoField) return { ok: false, message: "ArgumentValidationError: Field name `__proto__` is not allowed." };
  return { ok: true, value };
}
