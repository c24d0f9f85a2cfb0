// Paginated queries: cursors, and the page a live query keeps returning until its
// end cursor (kept in the journal) is replaced.
import type { Store } from "../storage.js";
import { planRange, after } from "./queryPlan.js";
import { openStream, nextRow, atEnd, widenRead, withoutLimits } from "./streams.js";
import { SystemError, type JsonObject, type ReadSet } from "./types.js";
import { jsonObject, shown } from "./fields.js";
import { preview } from "../input/echo.js";

const END_CURSOR = "_end";

export type Journal = { end?: string };
/** What a page needs of the running query: its read set and the journal it was given and keeps. */
export type PageContext = { reads: ReadSet | null; journal: Journal | null; newJournal: Journal | null };

function encodeCursor(key: Buffer): string {
  return key.toString("base64url");
}

function decodeCursor(cursor: unknown): Buffer | "end" {
  if (cursor === END_CURSOR) return "end";
  if (typeof cursor !== "string" || !/^[A-Za-z0-9_-]*$/.test(cursor)) throw new SystemError(`Invalid cursor: ${preview(cursor)}`);
  return Buffer.from(cursor, "base64url");
}

function pageResult(rows: string[], isDone: boolean, continueCursor: string): string {
  return `{"page":[${rows.join(",")}],"isDone":${isDone},"continueCursor":${JSON.stringify(continueCursor)},"splitCursor":null,"pageStatus":null}`;
}

export function queryPage(store: Store, ctx: PageContext, args: JsonObject): string {
  const query = jsonObject(args.query, "A paginated query");
  const pageSize = args.pageSize;
  // A page of nothing has no position to continue from.
  if (typeof pageSize !== "number" || !(pageSize >= 1)) throw new SystemError(`numItems must be at least 1, not ${shown(pageSize).slice(0, 40)}`);
  const givenEnd = args.endCursor ?? null;
  if (givenEnd !== null && typeof givenEnd !== "string") throw new SystemError(`Invalid cursor: ${preview(givenEnd)}`);
  let endCursor = givenEnd;
  if (endCursor === null && ctx.journal?.end) endCursor = ctx.journal.end;
  const source = jsonObject(query.source, "A query's source");
  const plan = planRange(store.indexes, source);
  const bounds: { lo?: Buffer; hi?: Buffer } = {};
  if (args.cursor !== null && args.cursor !== undefined) {
    const c = decodeCursor(args.cursor);
    if (c === "end") return pageResult([], true, END_CURSOR);
    if (plan.desc) bounds.hi = c;
    else bounds.lo = after(c);
  }
  if (endCursor !== null) {
    const c = decodeCursor(endCursor);
    if (c !== "end") {
      if (plan.desc) bounds.lo = c;
      else bounds.hi = after(c);
    }
  }
  const stream = openStream(store, ctx.reads, { source, operators: withoutLimits(query.operators) }, bounds);
  const page: string[] = [];
  if (endCursor !== null) {
    for (let row = nextRow(store, stream); row !== null; row = nextRow(store, stream)) page.push(row);
    return pageResult(page, endCursor === END_CURSOR, endCursor);
  }
  const maxRows = typeof args.maximumRowsRead === "number" ? args.maximumRowsRead : Infinity;
  let scanned = 0;
  let isDone = false;
  while (page.length < pageSize && scanned < maxRows) {
    const row = nextRow(store, stream);
    if (row === null) {
      isDone = true;
      break;
    }
    scanned++;
    page.push(row);
  }
  // A page that ends exactly at the end of the range is the last one.
  if (!isDone && page.length >= pageSize && stream.buffer.length === 0 && atEnd(store, stream)) {
    isDone = true;
    widenRead(stream, "end");
  }
  const continueCursor = isDone ? END_CURSOR : encodeCursor(stream.pos!);
  if (givenEnd === null && ctx.newJournal === null) ctx.newJournal = { end: continueCursor };
  return pageResult(page, isDone, continueCursor);
}
