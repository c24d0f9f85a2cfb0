// Failures the server goes on after (a full disk, a failed commit): each is logged in
// one line, and its stack only the first time its kind is seen, so that a failure
// that repeats every few milliseconds cannot flood the log.

const seen = new Set<string>();
const MAX_KINDS = 1000;

/** Whether `e` says the disk (or the user's quota on it) is full. */
export function isDiskFull(e: any): boolean {
  return e?.code === "ENOSPC" || e?.code === "EDQUOT" || e?.code === "SQLITE_FULL";
}

export function logFailure(log: (line: string) => void, what: string, e: any) {
  const message = String(e?.message ?? e).split("\n")[0].slice(0, 300);
  const kind = `${what}|${e?.code ?? e?.name ?? ""}|${message}`;
  if (seen.has(kind) || seen.size >= MAX_KINDS) return log(`${what}: ${message}`);
  seen.add(kind);
  log(`${what}: ${e?.stack ?? message}`);
}
