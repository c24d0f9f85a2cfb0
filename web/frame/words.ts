// Words several screens share: counts, first names and who is typing.

/** "1 reply", "3 replies". */
export function countLabel(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The first word of a person's name, as friendly lines address them. */
export function firstName(name: string): string {
  return name.split(" ")[0];
}

/** The typing signals still live at `now`. */
export function typingNow<T extends { until: number }>(typing: readonly T[], now: number): T[] {
  return typing.filter((t) => t.until > now);
}

/** The conversation's typing row: one or two names, else the first and how many others. */
export function typingLabel(names: readonly string[]): string {
  if (names.length === 1) return `${names[0]} is typing`;
  if (names.length === 2) return `${names[0]} and ${names[1]} are typing`;
  return `${names[0]} and ${names.length - 1} others are typing`;
}

/** The rail row's typing line, or null when nobody in the row types at `now`. */
export function typingLine(typing: readonly { name: string; until: number }[], now: number): string | null {
  const live = typingNow(typing, now);
  if (live.length === 0) return null;
  return live.length === 1 ? `${live[0].name} is typing…` : `${live.length} people typing…`;
}
