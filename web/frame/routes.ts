// Route helpers: every link into a conversation or details page is built here.

const TAB_VALUES = new Set(["duet", "loop", "commons"]);

function query(pairs: [string, string | undefined][]): string {
  const params = new URLSearchParams();
  for (const [key, value] of pairs) {
    if (value !== undefined && value !== "") params.append(key, value);
  }
  return params.toString();
}

export function spaceHref(spaceId: string, messageId?: string, from?: string): string {
  return "/s?" + query([["id", spaceId], ["m", messageId], ["from", from]]);
}

export function infoHref(spaceId: string, from?: string): string {
  return "/info?" + query([["id", spaceId], ["from", from]]);
}

export function backHref(from?: string | null): string {
  if (from === "notes") return "/notes";
  if (from === "reminders") return "/reminders";
  if (from && TAB_VALUES.has(from)) return "/?tab=" + from;
  return "/";
}
