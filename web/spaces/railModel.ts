import { FAILED, LOCKED } from "@/sealing/decryptionCache";
import type { CreatableKinds, SpaceKind, SpaceRow } from "@/data/spaces";

// What the rail shows of its rows, decided without React: preview and typing
// lines, search and filter, chip counts and how many rows a section shows.

export type RailFilter = "all" | "unread" | "mentions" | SpaceKind;

/** A cache entry of the decryption cache: the text, LOCKED, FAILED, or not opened yet. */
type Opened = string | typeof LOCKED | typeof FAILED | undefined;

/** The second line of a row when nobody types: who said what last. */
export function previewLine(preview: SpaceRow["preview"], opened: Opened): string {
  if (preview === null) return "No messages yet";
  if ("text" in preview) return `${preview.who}: ${preview.text}`;
  if (typeof opened === "string") return `${preview.who}: ${opened}`;
  if (opened === LOCKED || opened === FAILED) return `${preview.who}: 🔒 Encrypted message`;
  return `${preview.who}: …`;
}

const hasNews = (row: SpaceRow) => row.unread > 0 || row.mentionsMe;

/** Whether a row passes the search (on its name or its shown line) and the filter. */
export function rowMatches(row: SpaceRow, line: string, search: string, filter: RailFilter): boolean {
  const query = search.trim().toLowerCase();
  const found = query === "" || row.name.toLowerCase().includes(query) || line.toLowerCase().includes(query);
  if (!found) return false;
  if (filter === "all") return true;
  if (filter === "unread") return hasNews(row);
  if (filter === "mentions") return row.mentionsMe;
  return row.kind === filter;
}

export function chipCounts(rows: readonly SpaceRow[]): { unread: number; mentions: number } {
  return { unread: rows.filter(hasNews).length, mentions: rows.filter((r) => r.mentionsMe).length };
}

/** The unread badge's text. */
export const unreadText = (n: number) => (n > 49 ? "49+" : String(n));

/** Badge text for a count that caps at 99. */
export const cappedText = (n: number) => (n > 99 ? "99+" : String(n));

export const SECTION_ROWS = 6;

/**
 * The rows a section shows: all of them when `all` (narrow screens, searching,
 * expanded); else the first six, any later unread row and the open space's row.
 */
export function shownRows<T extends { row: SpaceRow }>(matching: readonly T[], all: boolean, openId: string | null): T[] {
  if (all) return [...matching];
  return matching.filter(({ row }, i) => i < SECTION_ROWS || row.unread > 0 || row._id === openId);
}

/** Whether the user may start a kind: duets always, the others as the backend says (no while loading). */
export function canCreate(kind: SpaceKind, creatable: CreatableKinds | undefined): boolean {
  return kind === "duet" || (creatable?.[kind] ?? false);
}

/** The path without one trailing slash (the root stays "/"). */
export function cleanPath(path: string): string {
  return path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
}
