// A function's result written as the function library writes it (convex JSON with
// fields in sorted order), the same bytes, and checked against its returns validator
// on the value itself. Parts that cannot change (frozen for sharing, or frozen by the
// function, down to their last part) keep their text and the validators they passed,
// so a result built from them pays for its own parts only.
import { surelyMatchesScalar, type ValidatorJson } from "../validate.js";
import { sortedFields } from "./fieldOrder.js";
import { isSharedFrozen, placeItems, placeOf, type Place } from "./sharedValues.js";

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
  if (text !== null && (isSharedFrozen(value) || unchanging(value))) {
    texts.set(value, text);
    if (Array.isArray(value) && !isSharedFrozen(value)) placeItems(value);
  }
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
export function piecedText(value: unknown, number: NumberText): string | null {
  if (typeof value !== "object" || value === null) return resultText(value);
  // A frozen part is written whole once: then its text is kept for every later run.
  let kept = texts.get(value) ?? (Object.isFrozen(value) ? resultText(value) : null);
  if (kept !== null && !texts.has(value)) kept = null;
  if (kept !== null) return kept.length >= PIECE_MIN ? PIECE_MARK + number(kept, value) + PIECE_MARK : kept;
  const part = (x: unknown) => piecedText(x, number);
  return Array.isArray(value) ? piecedList(value, number) : plainObject(value) ? objectText(value as Record<string, unknown>, part) : null;
}

/**
 * Items of a shared list are written by the chunk: a run of at least `RUN_MIN` of them
 * in their order there names each whole chunk of `CHUNK` items it covers by one number,
 * the chunks being the same for every member whatever each leaves out.
 */
const RUN_MIN = 16;
const CHUNK = 16;
/** A chunk's text, and the object that stands for it when it is numbered. */
type Chunk = { readonly text: string };
const chunkTexts = new WeakMap<readonly unknown[], (Chunk | null)[]>();

/** How many items from `from` on are the shared list's items from `place` on, in order. */
function runLength(items: readonly unknown[], from: number, { list, at }: Place): number {
  let n = 1;
  while (from + n < items.length && at + n < list.length && items[from + n] === list[at + n]) n++;
  return n;
}

function piecedList(items: unknown[], number: NumberText): string | null {
  let out = "[";
  for (let i = 0; i < items.length; ) {
    const item = items[i];
    const place = typeof item === "object" && item !== null ? placeOf(item) : undefined;
    const run = place === undefined ? 1 : runLength(items, i, place);
    const text = place !== undefined && run >= RUN_MIN ? runText(place, run, number) : item === undefined ? null : piecedText(item, number);
    if (text === null) return null;
    out += i === 0 ? text : "," + text;
    i += run >= RUN_MIN ? run : 1;
  }
  return out + "]";
}

/** Items `at` to `at + n` of a shared list, their whole chunks each named by one number. */
function runText({ list, at }: Place, n: number, number: NumberText): string | null {
  let out = "";
  for (let k = at; k < at + n; ) {
    const whole = k % CHUNK === 0 && k + CHUNK <= at + n;
    if (whole) {
      const chunk = chunkOf(list, k / CHUNK);
      if (chunk === null) return null;
      const text = chunk.text.length >= PIECE_MIN ? PIECE_MARK + number(chunk.text, chunk) + PIECE_MARK : chunk.text;
      out += (k === at ? "" : ",") + text;
      k += CHUNK;
    } else {
      const text = piecedText(list[k], number);
      if (text === null) return null;
      out += (k === at ? "" : ",") + text;
      k++;
    }
  }
  return out;
}

/** A shared list's `c`th chunk of items, written once. */
function chunkOf(list: readonly unknown[], c: number): Chunk | null {
  let chunks = chunkTexts.get(list);
  if (chunks === undefined) chunkTexts.set(list, (chunks = []));
  let chunk = chunks[c];
  if (chunk === undefined) {
    const text = arrayText(list.slice(c * CHUNK, (c + 1) * CHUNK))?.slice(1, -1);
    chunk = chunks[c] = text === undefined ? null : { text };
  }
  return chunk;
}

/**
 * Numbers a kept text; `owner` is the object whose text it is, unchanged for good, so a
 * text named again through the same owner need not be read again to find its number.
 */
export type NumberText = (text: string, owner: object) => number;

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

/** Whether every name of a field order (as sortedFields shares it) is plain: asked once per order, not once per object. */
const plainOrders = new WeakMap<readonly string[], boolean>();

function allPlain(keys: readonly string[]): boolean {
  let plain = plainOrders.get(keys);
  if (plain === undefined) plainOrders.set(keys, (plain = keys.every((k) => PLAIN_FIELD.test(k))));
  return plain;
}

function objectText(obj: Record<string, unknown>, part: (x: unknown) => string | null = resultText): string | null {
  const keys = sortedFields(Object.keys(obj));
  // A name left undefined is not written, so it may be anything: such orders test each name written.
  const plain = allPlain(keys);
  let out = "{";
  let first = true;
  for (const k of keys) {
    const v = obj[k];
    if (v === undefined) continue;
    if (!plain && !PLAIN_FIELD.test(k)) return null;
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

/** Each shared list's items checked against an item validator at once, for every run of them later found in a result. */
const listsChecked = new WeakMap<readonly unknown[], Map<ValidatorJson, boolean>>();

function listMatches(v: ValidatorJson, list: readonly unknown[], idTable: (id: string) => string | null): boolean {
  let checked = listsChecked.get(list);
  if (checked === undefined) listsChecked.set(list, (checked = new Map<ValidatorJson, boolean>()));
  let ok = checked.get(v);
  if (ok === undefined) {
    ok = list.every((item) => surelyMatchesValue(v, item, idTable));
    checked.set(v, ok);
  }
  return ok;
}

function containerMatches(v: ValidatorJson, x: object, idTable: (id: string) => string | null): boolean {
  switch (v.type) {
    case "array": {
      if (!Array.isArray(x)) return false;
      const items = x as unknown[];
      for (let i = 0; i < items.length; ) {
        const item = items[i];
        const place = typeof item === "object" && item !== null ? placeOf(item) : undefined;
        const run = place === undefined ? 1 : runLength(items, i, place);
        if (run >= RUN_MIN && listMatches(v.value, place!.list, idTable)) {
          i += run;
          continue;
        }
        if (!surelyMatchesValue(v.value, item, idTable)) return false;
        i++;
      }
      return true;
    }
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
