// What the user reads of a failure. An expected server failure carries its code and
// sentence as data (ConvexError); anything else is read from its message.

type FailureData = { code: string; message?: string };

function failureData(error: unknown): FailureData | null {
  if (!(error instanceof Error) || !("data" in error)) return null;
  const data = (error as { data: unknown }).data;
  if (typeof data !== "object" || data === null || typeof (data as FailureData).code !== "string") return null;
  return data as FailureData;
}

/** The code of an expected server failure, or null for any other error. */
export function failureCode(error: unknown): string | null {
  return failureData(error)?.code ?? null;
}

/**
 * The user-facing text of a failure: an expected server failure's own sentence; else
 * the first line of an error's message without any leading stretch ending in "Error:"
 * (backend prefixes); else the caller's fallback.
 */
export function errorText(error: unknown, fallback: string): string {
  if (!(error instanceof Error)) return fallback;
  const sentence = failureData(error)?.message;
  if (typeof sentence === "string") return sentence;
  const firstLine = error.message.split("\n", 1)[0];
  const cut = firstLine.lastIndexOf("Error:");
  if (cut === -1) return firstLine;
  return firstLine.slice(cut + "Error:".length).replace(/^\s+/, "");
}
