// Shapes shared by the runtime's parts and by the servers that call it.
import type { Value } from "convex/values";

export type Identity = Record<string, Value> & { tokenIdentifier: string; subject: string; issuer: string };
export type JSONValue = null | boolean | number | string | JSONValue[] | { [key: string]: JSONValue };
export type JsonObject = { [key: string]: JSONValue };
/** A failed call as the client gets it. */
export type Failure = { ok: false; message: string; data?: JSONValue };
export type Outcome = { ok: true; value: JSONValue } | Failure;
/** Index keys in [lo, hi) of one index that a query read. */
export type Range = { table: string; index: string; lo: Buffer; hi: Buffer };
/** What a query read: a commit that touches none of it cannot change the result. */
export type ReadSet = { docs: Set<string>; ranges: Range[] };
export type UdfKind = "query" | "mutation" | "action" | "http";

/** An error whose text is shown to the caller as it is (no "Uncaught" prefix). */
export class SystemError extends Error {}
