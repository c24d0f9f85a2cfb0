import { firstName } from "@/frame/words";
import { NEW_SLACK_MS, type NewSinceWindow } from "./viewLogic";

// The reaction celebration's decisions, free of React and the DOM: the style,
// which reactions burst now and which wait for the catch-up bar, what one burst
// shows, and how far the watermark may move.

export type FxStyle = "burst" | "gentle" | "off";

export type ReactionEntry = {
  _id: string;
  messageId: string;
  emoji: string;
  at: number;
  by: { name: string };
  excerpt: string;
};

export type Celebration = {
  key: string;
  messageId: string;
  emojis: string[];
  more: number;
  names: string[];
  group: string[];
  upTo: number;
  excerpt?: string;
};

export const MAX_EMOJIS = 3;
export const EXCERPT_MAX = 42;
export const EXCERPT_CUT = 40;

/** The profile's effect, where the system's reduced motion counts as "off". */
export function fxStyle(reactionFx: string | undefined, reduced: boolean): FxStyle {
  if (reduced || reactionFx === "off") return "off";
  return reactionFx === "gentle" ? "gentle" : "burst";
}

const distinct = <T>(xs: readonly T[]) => [...new Set(xs)];

/** One burst from a group of reactions to one message. */
export function celebrationFor(group: readonly ReactionEntry[], withExcerpt: boolean, opened: string | null): Celebration {
  const emojis = distinct(group.map((r) => r.emoji));
  return {
    key: group[0]._id,
    messageId: group[0].messageId,
    emojis: emojis.slice(0, MAX_EMOJIS),
    more: Math.max(0, emojis.length - MAX_EMOJIS),
    names: distinct(group.map((r) => firstName(r.by.name))),
    group: group.map((r) => r._id),
    upTo: Math.max(...group.map((r) => r.at)),
    ...(withExcerpt ? { excerpt: opened ?? group[0].excerpt } : {}),
  };
}

/**
 * How far the watermark may go: the `at` of the last entry of an unbroken run of
 * celebrated ones from the start, so one celebrated out of order waits for those
 * before it. The server retires everything up to that time, so a mark never
 * reaches the time of the first entry still waiting (two reactions can share a
 * millisecond). Null when there is no such time.
 */
export function celebrationWatermark(list: readonly ReactionEntry[], celebrated: ReadonlySet<string>): number | null {
  const waiting = list.find((r) => !celebrated.has(r._id));
  let upTo: number | null = null;
  for (const r of list) {
    if (r === waiting) break;
    if (waiting === undefined || r.at < waiting.at) upTo = r.at;
  }
  return upTo;
}

const lateFor = (w: NewSinceWindow) => w.until + NEW_SLACK_MS;

/** Reactions that came while the user was away: they wait for the catch-up bar. */
export function catchUpReactions<R extends ReactionEntry>(list: readonly R[], w: NewSinceWindow | null, shown: ReadonlySet<string>): R[] {
  if (w === null) return [];
  return list.filter((r) => r.at <= lateFor(w) && !shown.has(r._id));
}

export function messagesWithReactions(list: readonly ReactionEntry[]): number {
  return new Set(list.map((r) => r.messageId)).size;
}

/**
 * What to celebrate live: every reaction not yet celebrated on the message of the
 * first one that arrived while the view was open (older ones on it join in).
 */
export function liveGroup<R extends ReactionEntry>(t: readonly R[], w: NewSinceWindow): R[] {
  const first = t.find((r) => r.at > lateFor(w));
  return first ? t.filter((r) => r.messageId === first.messageId) : [];
}

/** The catch-up pill's burst: the first waiting message's reactions not yet shown or celebrated. */
export function catchUpGroup<R extends ReactionEntry>(
  list: readonly R[],
  waiting: readonly R[],
  shown: ReadonlySet<string>,
  celebrated: ReadonlySet<string>,
): R[] {
  const first = waiting[0];
  if (!first) return [];
  return list.filter((r) => r.messageId === first.messageId && !shown.has(r._id) && !celebrated.has(r._id));
}

export function namesText(names: readonly string[]): string {
  if (names.length <= 2) return names.join(" and ");
  if (names.length === 3) return `${names[0]}, ${names[1]} and ${names[2]}`;
  return `${names[0]}, ${names[1]} and ${names.length - 2} others`;
}

export function cutExcerpt(text: string): string {
  return text.length > EXCERPT_MAX ? `${text.slice(0, EXCERPT_CUT).trimEnd()}…` : text;
}

/** The caption under the fan: who, and with an excerpt the quoted message. */
export function captionText(c: Celebration): string {
  const who = namesText(c.names);
  return c.excerpt === undefined ? who : `${who} · “${cutExcerpt(c.excerpt)}”`;
}

/** The status line read out while a burst shows. */
export function statusText(c: Celebration | null): string {
  return c === null ? "" : `${c.names.join(", ")} reacted ${c.emojis.join(" ")} to your message`;
}
