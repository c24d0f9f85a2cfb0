// The landing page's fixed copy.
import type { CSSProperties } from "react";

/** Typed endings of the headline "Kivo …"; the first is the one shown at rest. */
export const PHRASES = ["me a line.", "it to the Loop.", "everything.", "me when you’re there.", "me a reminder."] as const;

export const BAND_WORDS = ["Duets", "Loops", "the Commons", "threads", "notes", "reminders", "reactions", "read receipts", "on the table"] as const;

export type SpaceKind = "duet" | "loop" | "commons";

export const SPACE_KINDS: { kind: SpaceKind; name: string; who: string; text: string }[] = [
  { kind: "duet", name: "Duet", who: "Two people", text: "A private one-to-one with anyone on the team. Start one from a name and pick up right where you left off." },
  { kind: "loop", name: "Loop", who: "A group with a purpose", text: "A campus, a class, a project. Threads keep side conversations tidy, and the table keeps decisions in sight." },
  { kind: "commons", name: "Commons", who: "Everyone", text: "The whole team in one place — for announcements, wins and the everyday hum." },
];

export const PROMISES: { title: string; text: string }[] = [
  { title: "Only the people in it hold the key.", text: "Each Duet and Loop has its own key, sealed separately for every member — and never for us." },
  { title: "Not even the people who run Kivo can read it.", text: "The server stores sealed text and sealed files — never the words themselves." },
  {
    title: "Your passphrase opens your keys.",
    text: "On a new device, the recovery passphrase you chose unlocks your keys — and with them, every conversation you're in. We never see it.",
  },
];

/** A delay for the stylesheet's staggered entrances. */
export const delayStyle = (ms: number) => ({ "--d": `${ms}ms` }) as CSSProperties;
