import type { SpaceKind } from "@/data/spaces";

// The kinds of spaces as the rail, the dialogs and the tab bar name them.

export function isKind(value: string | null | undefined): value is SpaceKind {
  return value === "duet" || value === "loop" || value === "commons";
}

export const RAIL_SECTIONS: readonly { key: SpaceKind; label: string; singular: string }[] = [
  { key: "commons", label: "Commons", singular: "commons" },
  { key: "loop", label: "Loops", singular: "loop" },
  { key: "duet", label: "Duets", singular: "duet" },
];

export const CREATE_OPTIONS: readonly { kind: SpaceKind; title: string; blurb: string; tint: string; empty: string }[] = [
  { kind: "duet", title: "New duet", blurb: "A private one-to-one", tint: "var(--ha5)", empty: "Message someone one-to-one" },
  { kind: "loop", title: "New loop", blurb: "A group with a purpose", tint: "var(--ha3)", empty: "Start a loop for a class, campus or project" },
  { kind: "commons", title: "New commons", blurb: "A space for everyone", tint: "var(--ha6)", empty: "Start a commons for everyone" },
];

export const optionOf = (kind: SpaceKind) => CREATE_OPTIONS.find((o) => o.kind === kind)!;
