// What sent each live query to run: a new message, a read mark, a presence beat, or
// something else. Counted per run and function, so that a bench can say what the
// marks and beats that follow a message cost beside the message itself.
import type { Write } from "../storage.js";

export type Cause = "message" | "read mark" | "presence" | "other" | "first run";

/** Commits remembered for naming the causes of the runs they send (a wave starts within a few). */
const REMEMBERED = 4096;

/** A member's mark, its read times, and the copy of a big space's marks the others see. */
const MARK_TABLES = new Set(["spaceMembers", "reads", "publishedMarks", "markCopies"]);

/**
 * A commit's cause by the tables it wrote. One commit may hold several mutations: a
 * message in it names it, then a read mark, then presence.
 */
export function causeOf(writes: Write[]): Cause {
  let cause: Cause = "other";
  for (const w of writes) {
    if (w.table === "messages") return "message";
    if (MARK_TABLES.has(w.table)) cause = "read mark";
    else if (w.table === "presence" && cause === "other") cause = "presence";
  }
  return cause;
}

export class RunCauses {
  private byCommit = new Map<bigint, Cause>();
  /** Runs per cause, and per function within it. */
  private counts = new Map<Cause, Map<string, number>>();

  committed(ts: bigint, writes: Write[]) {
    this.byCommit.set(ts, causeOf(writes));
    if (this.byCommit.size > REMEMBERED) this.byCommit.delete(this.byCommit.keys().next().value!);
  }

  /** A run of `udfPath` sent because of the commit at `staleAt` (the first that touched it since its last run; null: its first run). */
  ran(udfPath: string, staleAt: bigint | null) {
    const cause = staleAt === null ? "first run" : (this.byCommit.get(staleAt) ?? "other");
    let fns = this.counts.get(cause);
    if (!fns) this.counts.set(cause, (fns = new Map<string, number>()));
    fns.set(udfPath, (fns.get(udfPath) ?? 0) + 1);
  }

  stats(): Record<string, Record<string, number>> {
    return Object.fromEntries([...this.counts].map(([cause, fns]) => [cause, Object.fromEntries(fns)]));
  }
}
