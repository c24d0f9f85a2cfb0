// Mentions as people type them: the handles a text names, the fragment being
// typed before the caret, the people it matches, and putting a chosen handle in.

const MENTION = /@([a-z0-9_]+)/gi;
const TYPING = /@([a-z0-9_]*)$/i;
export const MAX_CANDIDATES = 6;

/** Distinct lower-cased handles in order of first appearance. */
export function mentionHandles(text: string): string[] {
  const seen = new Set<string>();
  for (const match of text.matchAll(MENTION)) seen.add(match[1].toLowerCase());
  return [...seen];
}

/** The handle fragment right before the caret ("" just after an "@"), or null. */
export function mentionQuery(beforeCaret: string): string | null {
  return TYPING.exec(beforeCaret)?.[1] ?? null;
}

type Candidate = { name: string; handle: string };

/** People whose handle begins with the query or whose name contains it; the first six. */
export function mentionCandidates<P extends Candidate>(people: readonly P[], query: string | null): P[] {
  if (query === null) return [];
  const q = query.toLowerCase();
  return people.filter((p) => p.handle.startsWith(q) || p.name.toLowerCase().includes(q)).slice(0, MAX_CANDIDATES);
}

/** The text with the fragment from the last "@" before the caret replaced by the handle and a blank. */
export function insertHandle(text: string, caret: number, handle: string): { text: string; caret: number } | null {
  const at = text.lastIndexOf("@", caret - 1);
  if (at === -1) return null;
  return { text: `${text.slice(0, at)}@${handle} ${text.slice(caret)}`, caret: at + handle.length + 2 };
}
