// The conversation view's decisions, free of React and the DOM: what counts as
// new, which rows join, where the list goes when it changes, when to mark read.

export const NEW_SLACK_MS = 3_000;
export const JOIN_MS = 240_000;
export const AT_BOTTOM_PX = 130;
export const PLACE_WITHIN_MS = 4_000;
export const REARM_AFTER_MS = 30_000;

export type NewSinceWindow = { since: number; until: number };

type Row = {
  _id: string;
  _creationTime: number;
  authorId: string;
  kind: string;
  mine: boolean;
  replyCount: number;
  deletedAt?: number;
  pending?: boolean;
  lastReplyAt?: number;
  lastReplyByMe?: boolean;
};

/** The window opened by the first answer of the space: from the last read (or now) to now. */
export function openWindow(lastReadAt: number | null | undefined, openedAt: number): NewSinceWindow {
  return { since: lastReadAt ? lastReadAt : openedAt, until: openedAt };
}

/** A time is new when it falls after the last read and no later than shortly after opening. */
export function isNew(w: NewSinceWindow | null, t: number | undefined): boolean {
  if (w === null || t === undefined) return false;
  return w.since < t && t <= w.until + NEW_SLACK_MS;
}

/** Others' live messages that arrived while the user was away. */
export function newMessages<M extends Row>(w: NewSinceWindow | null, rows: readonly M[]): M[] {
  return rows.filter((m) => !m.mine && m.deletedAt === undefined && isNew(w, m._creationTime));
}

/** Threads whose latest reply is someone else's and new, less those opened here. */
export function threadsWithNews<M extends Row>(w: NewSinceWindow | null, rows: readonly M[], opened: ReadonlySet<string>): M[] {
  return rows.filter((m) => !m.lastReplyByMe && !opened.has(m._id) && isNew(w, m.lastReplyAt));
}

/** The chip's looser test: any reply since the last read, with no upper bound. */
export function chipIsNew(w: NewSinceWindow | null, m: Pick<Row, "_id" | "lastReplyAt" | "lastReplyByMe">, opened: ReadonlySet<string>): boolean {
  return w !== null && (m.lastReplyAt ?? 0) > w.since && !m.lastReplyByMe && !opened.has(m._id);
}

/** Two neighbouring plain texts of one author, close in time, with no thread between. */
export function joinsWith(a: Row | undefined, b: Row | undefined): boolean {
  if (!a || !b) return false;
  return (
    a.authorId === b.authorId &&
    a.replyCount === 0 &&
    a.kind === "text" &&
    b.kind === "text" &&
    a.deletedAt === undefined &&
    b.deletedAt === undefined &&
    b._creationTime - a._creationTime < JOIN_MS
  );
}

/** Arrived while open; the server's copy of an own send is not, so a send animates once. */
export function isFresh(m: Row, openedAt: number): boolean {
  return m._creationTime > openedAt && !(m.mine && !m.pending);
}

export function isSentNow(m: Row, openedAt: number): boolean {
  return m.mine && !m.pending && m._creationTime > openedAt;
}

/** The user's latest live, stored message: the one that carries the receipt. */
export function latestMine<M extends Row>(rows: readonly M[]): M | undefined {
  for (let i = rows.length - 1; i >= 0; i--) {
    const m = rows[i];
    if (m.mine && m.deletedAt === undefined && !m.pending) return m;
  }
  return undefined;
}

export function readersOf<R extends { lastReadAt: number }>(readers: readonly R[], at: number): R[] {
  return readers.filter((r) => r.lastReadAt >= at);
}


export function isAtBottom(scrollHeight: number, scrollTop: number, clientHeight: number): boolean {
  return scrollHeight - scrollTop - clientHeight < AT_BOTTOM_PX;
}

/**
 * The read mark moves only while the user can see the end of the list: a page in
 * the background, or a list scrolled up, has not been read. A mark already past
 * the newest message stays, since moving it would only wake every reader of it.
 */
export function shouldMarkRead(s: { windowSet: boolean; visible: boolean; atBottom: boolean; newestAt?: number; lastReadAt?: number | null }): boolean {
  const behind = s.newestAt !== undefined && (s.lastReadAt ?? 0) < s.newestAt;
  return s.windowSet && s.visible && s.atBottom && behind;
}

/** After a long absence the window opens again from the last read mark. */
export function rearmedWindow(hiddenFor: number, lastReadAt: number | null | undefined, now: number): NewSinceWindow | null {
  return hiddenFor > REARM_AFTER_MS && lastReadAt ? { since: lastReadAt, until: now } : null;
}

/**
 * How many rows arrived at the end since the list was last placed. A full page
 * drops its oldest row as each new one comes, so its length alone would count none.
 * When the previous last row is gone (deleted, or a pending row made real), the
 * change in length stands in.
 */
export function addedAtEnd(previous: { count: number; lastId: string | null }, rows: readonly { _id: string }[]): number {
  if (previous.lastId === null) return rows.length - previous.count;
  for (let i = rows.length - 1; i >= 0; i--) if (rows[i]._id === previous.lastId) return rows.length - 1 - i;
  return rows.length - previous.count;
}

/** Whether a list may still go to its divider: not placed yet, and just after the window opened. */
export function mayPlaceAtDivider(s: { windowUntil: number | null; positioned: boolean; now: number }): boolean {
  return s.windowUntil !== null && !s.positioned && s.now - s.windowUntil < PLACE_WITHIN_MS;
}

export type Placement = { kind: "divider" } | { kind: "end" } | { kind: "count"; added: number } | { kind: "none" };

/** Where the list goes after the rows or the window changed. */
export function placeList(s: {
  added: number;
  windowUntil: number | null;
  positioned: boolean;
  now: number;
  hasDivider: boolean;
  atBottom: boolean;
}): Placement {
  if (mayPlaceAtDivider(s) && s.hasDivider) {
    return { kind: "divider" };
  }
  if (s.added <= 0) return { kind: "none" };
  return s.atBottom ? { kind: "end" } : { kind: "count", added: s.added };
}
