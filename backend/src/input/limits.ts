// What one client may send. Each bound keeps one connection's input from costing
// everyone else time or memory; every refusal says which bound it met.
const MiB = 1024 * 1024;

/** A function's arguments, as UTF-8 JSON. */
export const MAX_ARGS_BYTES = 8 * MiB;
/** A socket frame or API request body: one call's arguments and their envelope. */
export const MAX_MESSAGE_BYTES = MAX_ARGS_BYTES + MiB;
/** Values (arrays, objects and scalars) in one message: parsing and walking cost per value, not per byte. */
export const MAX_VALUES = 100_000;
/** Nesting of a value's arrays and objects. */
export const MAX_VALUE_DEPTH = 64;
/** Live queries one connection may hold, and so add in one frame. */
export const MAX_QUERIES_PER_CONNECTION = 256;
/** Live queries of all connections that are not signed in, together. */
export const MAX_SIGNED_OUT_QUERIES = 512;
/** Connections from one address. */
export const MAX_CONNECTIONS_PER_SOURCE = 512;
/** Query-set changes in one frame: a full set removed and another added. */
export const MAX_MODIFICATIONS_PER_FRAME = 2 * MAX_QUERIES_PER_CONNECTION;
/** Messages of one connection taken in and not yet handled; past it the connection's input waits. */
export const MAX_QUEUED_CALLS = 64;
/** Actions of one connection running at once; more wait. */
export const MAX_ACTIONS_PER_CONNECTION = 8;
/** An auth token (real ones are about a kilobyte). */
export const MAX_TOKEN_BYTES = 16 * 1024;
/** One uploaded file: the largest people share, 50 MB sealed (plus the 16-byte tag). */
export const MAX_UPLOAD_BYTES = 52_428_800 + 16;
/** Uploads to addresses asked for by these functions take less: profile photos. */
const UPLOAD_BYTES_BY_FUNCTION: Record<string, number> = { "profiles:photoUploadUrl": 5 * MiB };
/** How long an upload address stays good: as long as the ticket its function keeps. */
export const UPLOAD_ADDRESS_MS = 10 * 60_000;

/** The most an upload address asked for by `udfPath` takes. */
export function uploadLimitFor(udfPath: string): number {
  return Object.hasOwn(UPLOAD_BYTES_BY_FUNCTION, udfPath) ? UPLOAD_BYTES_BY_FUNCTION[udfPath] : MAX_UPLOAD_BYTES;
}
/** What a client's own text may add to an error or a log line. */
export const ECHO_CHARS = 80;

export function mib(bytes: number) {
  return `${Math.round((bytes / MiB) * 10) / 10} MiB`;
}
