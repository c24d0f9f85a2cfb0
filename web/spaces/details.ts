import { countLabel, firstName } from "@/frame/words";
import type { SpaceInfo, SpaceKind, SpaceMember } from "@/data/spaces";

// What the details page says about a space, decided without React.

export const KIND_TEXT: Record<SpaceKind, { label: string; title: string; join: string }> = {
  duet: { label: "Duet", title: "Duet details", join: "Just the two of you" },
  loop: { label: "Loop", title: "Loop details", join: "People added to the Loop" },
  commons: { label: "Commons", title: "Commons details", join: "Everyone in your organisation" },
};

export function privacySentence(kind: SpaceKind, other: SpaceMember | null): string {
  if (kind === "duet") return `Only you and ${other ? firstName(other.name) : "them"} can read this conversation.`;
  if (kind === "loop") return "Only the people in this Loop can read it. Messages are locked on each person's device before they're sent.";
  return "Everyone in your organisation is in the Commons, and only they can read it.";
}

export function isHere(member: SpaceMember, now: number, windowMs: number): boolean {
  return member.lastSeenAt !== null && now - member.lastSeenAt < windowMs;
}

/** For a duet, the other member; none for loops and the commons. */
export function otherOf(info: SpaceInfo): SpaceMember | null {
  return info.kind === "duet" ? (info.members.find((m) => !m.isMe) ?? null) : null;
}

export const MEMBERS_SHOWN = 12;

/** The members the search keeps; the first twelve unless everyone was asked for or a search is typed. */
export function shownMembers(members: readonly SpaceMember[], search: string, everyone: boolean) {
  const query = search.trim().toLowerCase();
  const matching = members.filter(
    (m) => query === "" || m.name.toLowerCase().includes(query) || (m.dept ?? "").toLowerCase().includes(query),
  );
  const all = everyone || query !== "";
  return { matching, shown: all ? matching : matching.slice(0, MEMBERS_SHOWN), more: !all && matching.length > MEMBERS_SHOWN };
}

/** The local date with the day, short month and year. */
export function fullDate(t: number, locale?: string): string {
  return new Date(t).toLocaleDateString(locale, { day: "numeric", month: "short", year: "numeric" });
}

/** The date without its final year: the "since" figure. */
export function sinceDate(t: number, locale?: string): string {
  return fullDate(t, locale).replace(/,?\s*\d{4}\s*$/, "");
}

export function notesLine(count: number, withReminder: number): string {
  const notes = countLabel(count, "note", "notes");
  return `${notes}${withReminder > 0 ? ` · ${withReminder} with a reminder` : ""}. Only you can see them.`;
}
