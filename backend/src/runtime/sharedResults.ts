// Nested query results shared between the live queries one worker runs. Members of a
// space all call the same nested query for the part of their answer that is the same
// for everyone: it runs once, and every later caller takes its JSON text, whatever
// snapshot it reads at. The pool's thread decides whether a result taken that way is
// still good at the caller's snapshot (it hears of every commit); this side only
// forgets what it is told is stale.
import { childExec, type Exec } from "./exec.js";
import type { JSONValue } from "./types.js";

type Entry = { ts: bigint; json: string };

/** Bounds of what one worker keeps. */
const MAX_ENTRIES = 65_536;
const MAX_BYTES = 64 * 1024 * 1024;

export class SharedResults {
  private entries = new Map<string, Entry>();
  private bytes = 0;
  /** The snapshot the worker's current share reads. */
  snapshot = 0n;

  get size() {
    return this.entries.size;
  }

  /** Forgets results the pool's thread found stale or no longer used. */
  forget(keys: Iterable<string>) {
    for (const key of keys) this.drop(key);
  }

  clear() {
    this.entries.clear();
    this.bytes = 0;
  }

  async query(exec: Exec, path: string, args: JSONValue, run: (child: Exec) => Promise<string>): Promise<string> {
    const key = JSON.stringify([path, args]);
    const uses = exec.shared!;
    const kept = this.entries.get(key);
    if (kept) {
      // Most recently used last: the oldest go first when the bounds are reached.
      this.entries.delete(key);
      this.entries.set(key, kept);
      if (!uses.some((u) => u.key === key)) uses.push({ key, ts: kept.ts, reads: null });
      return kept.json;
    }
    const reads = { docs: new Set<string>(), ranges: [] as NonNullable<Exec["reads"]>["ranges"] };
    const child = childExec(exec, "query", reads);
    const ts = this.snapshot;
    let json: string;
    try {
      json = await run(child);
    } catch (e) {
      mergeInto(exec, reads);
      throw e;
    } finally {
      exec.identityRead ||= child.identityRead;
    }
    // A result that depends on who asks is the caller's alone.
    if (child.identityRead) {
      mergeInto(exec, reads);
      return json;
    }
    this.keep(key, { ts, json });
    uses.push({ key, ts, reads });
    return json;
  }

  private keep(key: string, entry: Entry) {
    this.drop(key);
    this.entries.set(key, entry);
    this.bytes += entry.json.length;
    for (const [oldest] of this.entries) {
      if (this.entries.size <= MAX_ENTRIES && this.bytes <= MAX_BYTES) break;
      this.drop(oldest);
    }
  }

  private drop(key: string) {
    const entry = this.entries.get(key);
    if (!entry) return;
    this.entries.delete(key);
    this.bytes -= entry.json.length;
  }
}

function mergeInto(exec: Exec, reads: NonNullable<Exec["reads"]>) {
  if (!exec.reads) return;
  for (const id of reads.docs) exec.reads.docs.add(id);
  exec.reads.ranges.push(...reads.ranges);
}
