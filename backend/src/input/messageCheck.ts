// Refusals a client message earns from its own content, before any state is touched.
// Shared by the socket's handler and the worker that screens large frames, so that a
// large frame the protocol would refuse never costs the main thread its parsing.
import { MAX_MODIFICATIONS_PER_FRAME, MAX_VALUES } from "./limits.js";
import type { JSONValue } from "../runtime/types.js";

/** What the client generates for every new session; nothing else is taken as a key of its record. */
const SESSION_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether `json` holds more than `max` values, counted without recursion and stopping at the bound. */
function tooManyValues(json: unknown, max = MAX_VALUES): boolean {
  let count = 0;
  const stack: unknown[] = [json];
  while (stack.length) {
    const item = stack.pop();
    if (++count > max) return true;
    if (Array.isArray(item)) {
      count += item.length;
      if (count > max) return true;
      for (const child of item) {
        if (typeof child !== "object" || child === null) continue;
        count--;
        stack.push(child);
      }
    } else if (typeof item === "object" && item !== null) {
      for (const k in item) {
        const child = (item as Record<string, unknown>)[k];
        if (typeof child === "object" && child !== null) stack.push(child);
        else if (++count > max) return true;
      }
    }
  }
  return false;
}

/** Why a request body or message is refused for its size in values, or null. */
export function valuesRefusal(json: unknown, counted = false): string | null {
  return counted || tooManyValues(json) ? `Too many values in one message: the limit is ${MAX_VALUES.toLocaleString("en")}.` : null;
}

/** A message as it arrives: its type is known, every other field is checked where it is used. */
export type ClientMessage = { readonly type: string; readonly [field: string]: JSONValue };

export function isClientMessage(m: JSONValue): m is ClientMessage {
  return typeof m === "object" && m !== null && !Array.isArray(m) && typeof m.type === "string";
}

/** Why the protocol refuses `m` outright, or null. */
export function refusal(m: JSONValue): string | null {
  if (!isClientMessage(m)) return "Malformed message: no type.";
  if (m.type === "Connect" && (typeof m.sessionId !== "string" || !SESSION_ID.test(m.sessionId))) {
    return "Connect needs a session id that is a UUID.";
  }
  if (m.type === "ModifyQuerySet" && Array.isArray(m.modifications) && m.modifications.length > MAX_MODIFICATIONS_PER_FRAME) {
    return `Too many query-set changes in one message: the limit is ${MAX_MODIFICATIONS_PER_FRAME}.`;
  }
  return valuesRefusal(m);
}
