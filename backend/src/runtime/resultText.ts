// A function's result written as the function library writes it (convex JSON with
// fields in sorted order), the same bytes, and checked against its returns validator
// on the value itself. Parts that cannot change (frozen for sharing, or frozen by the
// function, down to their last part) keep their text and the validators they passed,
// so a result built from them pays for its own parts only.
import { surelyMatchesScalar, type ValidatorJson } from "../validate.js";
import { isSharedFrozen } from "./sharedValues.js";

const texts = new WeakMap<object, string>();
const passed = new WeakMap<object, Set<ValidatorJson>>();

/** Field names written as they are; anything else is left to the library (and its errors). */
const PLAIN_FIELD = /^[A-Za-z_][A-Za-z0-9_]{0,63}$/;

/** The result's text, or null where only the library knows it (or which error it gives). */
export function resultText(value: unknown): string | null {
  switch (typeof value) {
    case "string":
      return JSON.stringify(value);
    case "boolean":
      return value ? "true" : "false";
    case "number":
      // NaN, infinities and -0 are written encoded.
      return Number.isFinite(value) && !Object.is(value, -0) ? String(value) : null;
    case "object":
      if (value === null) return "null";
      break;
    default:
      return null;
  }
  const kept = texts.get(value);
  if (kept !== undefined) return kept;
  const text = Array.isArray(value) ? arrayText(value) : plainObject(value) ? objectText(value as Record<string, unknown>) : null;
  if (text !== null && (isSharedFrozen(value) || unchanging(value))) texts.set(value, text);
  return text;
}

/** Frozen, holding plain values only (no getters), and every part unchanging as well (so already written and kept). */
function unchanging(x: object): boolean {
  if (!Object.isFrozen(x)) return false;
  for (const d of Object.values(Object.getOwnPropertyDescriptors(x))) {
    if (!("value" in d)) return false;
    const v: unknown = d.value;
    if (typeof v === "object" && v !== null && !texts.has(v)) return false;
  }
  return true;
}

/**
 * The result's text with the kept text of each part of at least `PIECE_MIN` characters
 * left out: `number` gives it a number, written as `PIECE_MARK` number `PIECE_MARK`
 * (a mark no JSON text holds outside its strings, and strings escape it). Null where
 * `resultText` is.
 */
export function piecedText(value: unknown, number: (text: string) => number): string | null {
  if (typeof value !== "object" || value === null) return resultText(value);
  // A frozen part is written whole once: then its text is kept for every later run.
  let kept = texts.get(value) ?? (Object.isFrozen(value) ? resultText(value) : null);
  if (kept !== null && !texts.has(value)) kept = null;
  if (kept !== null) return kept.length >= PIECE_MIN ? PIECE_MARK + number(kept) + PIECE_MARK : kept;
  const part = (x: unknown) => piecedText(x, number);
  return Array.isArray(value) ? arrayText(value, part) : plainObject(value) ? objectText(value as Record<string, unknown>, part) : null;
}

export const PIECE_MARK = "\u0001";
const PIECE_MIN = 64;

/** A pieced text written out whole, with `textOf` giving the text of each number. */
export function unpieced(pieced: string, textOf: (n: number) => string): string {
  const parts = pieced.split(PIECE_MARK);
  let out = parts[0];
  for (let i = 1; i < parts.length; i += 2) out += textOf(Number(parts[i])) + parts[i + 1];
  return out;
}

function arrayText(items: unknown[], part: (x: unknown) => string | null = resultText): string | null {
  let out = "[";
  for (let i = 0; i < items.length; i++) {
    const item = items[i] === undefined ? null : part(items[i]);
    if (item === null) return null;
    out += i === 0 ? item : "," + item;
  }
  return out + "]";
}

function objectText(obj: Record<string, unknown>, part: (x: unknown) => string | null = resultText): string | null {
  const keys = Object.keys(obj).sort((a, b) => (a === b ? 0 : a < b ? -1 : 1));
  let out = "{";
  let first = true;
  for (const k of keys) {
    const v = obj[k];
    if (v === undefined) continue;
    if (!PLAIN_FIELD.test(k)) return null;
    const text = part(v);
    if (text === null) return null;
    out += (first ? '"' : ',"') + k + '":' + text;
    first = false;
  }
  return out + "}";
}

function plainObject(x: object): boolean {
  const proto = Object.getPrototypeOf(x) as { constructor?: { name?: string } } | null;
  return proto === null || proto === Object.prototype || proto.constructor?.name === "Object";
}

/**
 * Whether a value `resultText` wrote surely matches `v`. False means "not sure": the
 * caller checks the written text the usual way, which also says why it fails.
 */
export function surelyMatchesValue(v: ValidatorJson, x: unknown, idTable: (id: string) => string | null): boolean {
  const scalar = surelyMatchesScalar(v, x, idTable);
  if (scalar !== undefined) return scalar;
  if (v.type === "any") return x !== undefined;
  if (v.type === "union") {
    for (const option of v.value) if (surelyMatchesValue(option, x, idTable)) return true;
    return false;
  }
  if (typeof x !== "object" || x === null) return false;
  const seen = passed.get(x);
  if (seen?.has(v)) return true;
  const ok = containerMatches(v, x, idTable);
  // Kept only for what cannot change: what was written and kept above.
  if (ok && texts.has(x)) (seen ?? passed.set(x, new Set()).get(x)!).add(v);
  return ok;
}

function containerMatches(v: ValidatorJson, x: object, idTable: (id: string) => string | null): boolean {
  switch (v.type) {
    case "array":
      if (!Array.isArray(x)) return false;
      for (const item of x as unknown[]) if (!surelyMatchesValue(v.value, item, idTable)) return false;
      return true;
    case "record":
      if (Array.isArray(x)) return false;
      for (const [k, value] of Object.entries(x)) {
        if (value !== undefined && (!surelyMatchesValue(v.keys, k, idTable) || !surelyMatchesValue(v.values.fieldType, value, idTable))) return false;
      }
      return true;
    case "object": {
      if (Array.isArray(x)) return false;
      const obj = x as Record<string, unknown>;
      let present = 0;
      for (const k in v.value) {
        const value = Object.hasOwn(obj, k) ? obj[k] : undefined;
        if (value === undefined) {
          if (!v.value[k].optional) return false;
          continue;
        }
        present++;
        if (!surelyMatchesValue(v.value[k].fieldType, value, idTable)) return false;
      }
      // No field beyond the validator's (fields left undefined are not written).
      let written = 0;
      for (const k of Object.keys(obj)) if (obj[k] !== undefined) written++;
      return written === present;
    }
    default:
      return false;
  }
}
