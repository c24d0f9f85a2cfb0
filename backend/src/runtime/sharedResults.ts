// Nested query results shared between the live queries one worker runs. Members of a
// space all call the same nested query for the part of their answer that is the same
// for everyone: it runs once, and every later caller takes its JSON text, whatever
// snapshot it reads at, or its value, converted once and frozen. The pool's thread decides whether a result taken that way is
// still good at the caller's snapshot (it hears of every commit); this side only
// forgets what it is told is stale.
import { createHash } from "node:crypto";
import { jsonToConvex, type Value } from "convex/values";
import { childExec, type Exec, type PartSlot, type SharedUse } from "./exec.js";
import { frozenValueOfText } from "./sharedValues.js";
import type { JSONValue } from "./types.js";
import { CallIndex, plainArgs, type CallNode, type PlainArgs } from "./callIndex.js";
import type { CallMemo } from "./callMemo.js";

const isObject = (x: unknown): x is object => typeof x === "object" && x !== null;

/**
 * `parsed` once a caller asked for the value; null when it cannot be shared (it holds bytes).
 * `used`: taken since it was kept or last spared (see `keep`); `takenIn`: the number
 * of the last run that listed it among its parts (see `runNumber`), 0 for none.
 */
type Entry = { key: string; ts: bigint; json: string; parsed?: { value: Value } | null; used: boolean; takenIn: number; at?: CallNode<Entry>; slot: PartSlot };

/** A nested result: its text, or its value (shared and frozen where the result is). */
export type SharedAnswer = { json: string; value(): Value };

const ownAnswer = (json: string): SharedAnswer => ({ json, value: () => jsonToConvex(JSON.parse(json) as JSONValue) });

function keptAnswer(entry: Entry): SharedAnswer {
  return { json: entry.json, value: () => keptValue(entry) };
}

function keptValue(entry: Entry): Value {
  if (entry.parsed === undefined) entry.parsed = frozenValueOfText(entry.json);
  return entry.parsed === null ? jsonToConvex(JSON.parse(entry.json) as JSONValue) : entry.parsed.value;
}

/** Bounds of what one worker keeps. */
const MAX_ENTRIES = 65_536;
const MAX_BYTES = 64 * 1024 * 1024;

/** What a nested call is kept by: its function and its arguments, written once. */
export function sharedKey(path: string, args: unknown): string {
  return JSON.stringify([path, args]);
}

/** The function and the arguments of a call, read back from its key: a copy of the caller's own. */
export function callOfKey(key: string): [string, JSONValue] {
  return JSON.parse(key) as [string, JSONValue];
}

export class SharedResults {
  private entries = new Map<string, Entry>();
  /** The same entries by function and arguments, where the arguments are plain. */
  private byCall = new CallIndex<Entry>();
  private bytes = 0;
  /** Counts clearings (see CallMemo). */
  private era = 0;
  /** A number for each run's list of shared parts, and the list numbered last (a worker's runs take their parts one run after another). */
  private runNumbers = new WeakMap<SharedUse[], number>();
  private runs = 0;
  private lastList: SharedUse[] | null = null;
  private lastNumber = 0;
  /** The keys listed by runs that took parts in turns with another: there an entry's mark tells only of the run that took it last. */
  private inTurns = new WeakMap<SharedUse[], Set<string>>();
  /** Shared results computed (not found kept), for the timeline. */
  computed = 0;
  /** The snapshot the worker's current share reads. */
  snapshot = 0n;

  constructor(private readonly bounds = { entries: MAX_ENTRIES, bytes: MAX_BYTES }) {}

  get size() {
    return this.entries.size;
  }

  /** Forgets results the pool's thread found stale or no longer used. */
  forget(keys: Iterable<string>) {
    for (const key of keys) this.drop(key);
  }

  clear() {
    // Nodes of the index cleared still hold their items: memos made before must not find them.
    this.era++;
    this.entries.clear();
    this.byCall.clear();
    this.bytes = 0;
  }

  /** `key` names the call (see sharedKey); `run` is called only when no result is kept for it. */
  async query(exec: Exec, key: string, run: (child: Exec) => Promise<string>): Promise<SharedAnswer> {
    const uses = exec.shared!;
    const kept = this.take(exec, key);
    if (kept) return kept;
    this.computed++;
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
      return ownAnswer(json);
    }
    const entry: Entry = { key, ts, json, used: false, takenIn: this.runNumber(uses), slot: { id: 0, numbering: null } };
    this.keep(key, entry);
    uses.push({ key, ts, reads, digest: createHash("sha1").update(json).digest("base64"), slot: entry.slot });
    this.inTurns.get(uses)?.add(key);
    return keptAnswer(entry);
  }

  /** The answer kept for `key`, noted among the parts the run used; undefined when none is kept. */
  take(exec: Exec, key: string): SharedAnswer | undefined {
    const kept = this.entries.get(key);
    if (!kept) return undefined;
    this.taking(exec, kept);
    return keptAnswer(kept);
  }

  /**
   * The value kept for a call of plain arguments, found without writing its key and
   * taken as `take` takes it; undefined for other arguments or when none is kept. The
   * run's memo (`exec.calls`) is looked at first.
   */
  takeCall(exec: Exec, path: string, args: unknown): Value | undefined {
    const memo = (exec.calls ?? null) as CallMemo<Entry> | null;
    // Values the same as plain ones are plain: only the object itself is left to check.
    const again = memo !== null && isObject(args) && Object.getPrototypeOf(args) === Object.prototype ? memo.again(path, args as PlainArgs, this.era) : undefined;
    if (again !== undefined) {
      memo!.same();
      this.taking(exec, again);
      return keptValue(again);
    }
    const kept = plainArgs(args) ? this.byCall.get(path, args) : undefined;
    if (kept === undefined) {
      memo?.missed();
      return undefined;
    }
    memo?.found(path, args as PlainArgs, kept.at!, this.era);
    this.taking(exec, kept);
    return keptValue(kept);
  }

  private taking(exec: Exec, kept: Entry) {
    const uses = exec.shared!;
    // Marked, not moved: moving a long key to the end on every use costs more than the look-up.
    kept.used = true;
    // A rail's run takes a few parts per space: the entry says whether this run listed it already.
    const run = this.runNumber(uses);
    if (kept.takenIn === run) return;
    kept.takenIn = run;
    // The kept key itself: later look-ups by it find the same string, not an equal one.
    const key = kept.key;
    const listed = this.inTurns.get(uses);
    if (listed !== undefined) {
      if (listed.has(key)) return;
      listed.add(key);
    }
    uses.push({ key, ts: kept.ts, reads: null, slot: kept.slot });
  }

  /** The number of the run whose list `uses` is: looked up once per run, not once per part. */
  private runNumber(uses: SharedUse[]): number {
    if (uses !== this.lastList) {
      let n = this.runNumbers.get(uses);
      if (n === undefined) this.runNumbers.set(uses, (n = ++this.runs));
      else if (!this.inTurns.has(uses)) this.inTurns.set(uses, new Set(uses.map((u) => u.key)));
      this.lastList = uses;
      this.lastNumber = n;
    }
    return this.lastNumber;
  }

  private keep(key: string, entry: Entry) {
    this.drop(key);
    this.entries.set(key, entry);
    this.bytes += entry.json.length;
    const call = plainCallOf(key);
    if (call) entry.at = this.byCall.set(call[0], call[1], entry);
    // Oldest first, but one taken since is spared once and goes to the end: a second
    // visit finds it unmarked, so the walk ends.
    for (const [oldest, e] of this.entries) {
      if (this.entries.size <= this.bounds.entries && this.bytes <= this.bounds.bytes) break;
      if (e.used) {
        e.used = false;
        this.entries.delete(oldest);
        this.entries.set(oldest, e);
      } else {
        this.drop(oldest);
      }
    }
  }

  private drop(key: string) {
    const entry = this.entries.get(key);
    if (!entry) return;
    this.entries.delete(key);
    this.bytes -= entry.json.length;
    if (entry.at) this.byCall.delete(entry.at);
  }
}

/** The function and the plain arguments a key names; null for other arguments, or a key no call wrote. */
function plainCallOf(key: string): [string, PlainArgs] | null {
  let call: unknown;
  try {
    call = JSON.parse(key);
  } catch {
    return null;
  }
  return Array.isArray(call) && call.length === 2 && typeof call[0] === "string" && plainArgs(call[1]) ? [call[0], call[1]] : null;
}

function mergeInto(exec: Exec, reads: NonNullable<Exec["reads"]>) {
  if (!exec.reads) return;
  for (const id of reads.docs) exec.reads.docs.add(id);
  exec.reads.ranges.push(...reads.ranges);
}
