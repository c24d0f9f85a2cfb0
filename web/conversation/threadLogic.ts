import { chipIsNew, type NewSinceWindow } from "./viewLogic";

// Which replies of a thread count as new, decided once for the panel and the view.

type Reply = { _creationTime: number; mine: boolean; deletedAt?: number };

type Parent = { _id: string; lastReplyAt?: number; lastReplyByMe?: boolean };

/**
 * Where a thread's new replies begin when it is opened: the window's start, while
 * the chip would call the thread new; else null (nothing is new in it).
 */
export function threadNewSince(w: NewSinceWindow | null, parent: Parent | undefined, opened: ReadonlySet<string>): number | null {
  return w !== null && parent !== undefined && chipIsNew(w, parent, opened) ? w.since : null;
}

/** Others' live replies after `newSince`, in order. */
export function newReplies<R extends Reply>(newSince: number | null, replies: readonly R[]): R[] {
  if (newSince === null) return [];
  return replies.filter((r) => !r.mine && r.deletedAt === undefined && r._creationTime > newSince);
}
