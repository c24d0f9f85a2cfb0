import type { ReactionCount } from "./api";

// Reactions as the page shows them before the server answers.

/** One reaction per person: the same emoji takes it away, another moves it. */
export function toggledReactions(reactions: ReactionCount[], emoji: string): ReactionCount[] {
  const current = reactions.find((r) => r.mine)?.emoji;
  const next = reactions
    .map((r) => (r.mine ? { ...r, count: r.count - 1, mine: false } : r))
    .filter((r) => r.count > 0);
  if (current === emoji) return next;
  const i = next.findIndex((r) => r.emoji === emoji);
  if (i === -1) return [...next, { emoji, count: 1, mine: true }];
  return next.map((r, j) => (j === i ? { ...r, count: r.count + 1, mine: true } : r));
}
