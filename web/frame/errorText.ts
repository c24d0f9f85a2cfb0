// The user-facing text of a failure: the first line of an error's message without
// any leading stretch ending in "Error:" (backend prefixes), else the caller's fallback.
export function errorText(error: unknown, fallback: string): string {
  if (!(error instanceof Error)) return fallback;
  const firstLine = error.message.split("\n", 1)[0];
  const cut = firstLine.lastIndexOf("Error:");
  if (cut === -1) return firstLine;
  return firstLine.slice(cut + "Error:".length).replace(/^\s+/, "");
}
