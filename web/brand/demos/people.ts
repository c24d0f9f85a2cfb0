// The sample people of the demonstrations. Nothing here is anyone's data.
import type { CSSProperties } from "react";

/** A style carrying a person's two colours as --pa and --pb. */
export const personStyle = (a: string, b: string) => ({ "--pa": a, "--pb": b }) as CSSProperties;

export type Person = { name: string; initial: string; style: CSSProperties };
const person = (name: string, a: string, b: string): Person => ({ name, initial: name[0], style: personStyle(a, b) });

export const PEOPLE = {
  tilde: person("Tilde", "#0D9488", "#06B6D4"),
  oskar: person("Oskar", "#EA580C", "#F59E0B"),
  brenna: person("Brenna", "#16A34A", "#10B981"),
  you: person("You", "#4F46E5", "#8B5CF6"),
} as const;

export type Who = keyof typeof PEOPLE;

/** The seven faces of the Commons picture. */
export const CROWD: [string, string, string][] = [
  ["R", "#0284C7", "#3B82F6"],
  ["S", "#CA8A04", "#EAB308"],
  ["K", "#7C3AED", "#A855F7"],
  ["N", "#16A34A", "#10B981"],
  ["T", "#EA580C", "#F59E0B"],
  ["D", "#0D9488", "#06B6D4"],
  ["L", "#4F46E5", "#8B5CF6"],
];

export const AWAY_CHIPS: [string, string, number][] = [
  ["new message", "new messages", 3],
  ["reaction", "reactions", 2],
  ["thread reply", "thread replies", 1],
];

export const REMIND_TIMES = ["Tomorrow, 9:00 am", "In 1 hour", "Monday, 8:30 am"] as const;

export const REACT_EMOJI = ["🎉", "👏", "❤️", "😂"] as const;

export const SEEN_BY: [Who, string][] = [
  ["tilde", "9:41 am"],
  ["oskar", "9:43 am"],
  ["brenna", "10:02 am"],
];

export const PIPE_PATH = "M8 35C80 5 120 65 160 35S250 5 312 35";
