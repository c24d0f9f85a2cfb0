import type { SpaceRow } from "@/data/spaces";

export type TabKey = "all" | "duet" | "loop" | "commons" | "notes" | "reminders";

export const TABS: readonly { key: TabKey; label: string; href: string }[] = [
  { key: "all", label: "Home", href: "/" },
  { key: "duet", label: "Duets", href: "/?tab=duet" },
  { key: "loop", label: "Loops", href: "/?tab=loop" },
  { key: "commons", label: "Commons", href: "/?tab=commons" },
  { key: "notes", label: "Notes", href: "/notes" },
  { key: "reminders", label: "Reminders", href: "/reminders" },
];

/** A tab's badge: unread messages summed over its kind (all of them for Home), due reminders, none for notes. */
export function tabBadge(key: TabKey, rows: readonly SpaceRow[] | undefined, due: number): number {
  if (key === "reminders") return due;
  if (key === "notes") return 0;
  return (rows ?? []).filter((r) => key === "all" || r.kind === key).reduce((sum, r) => sum + r.unread, 0);
}
