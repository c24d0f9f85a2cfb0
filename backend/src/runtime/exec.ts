// One running server function: who called it, its fixed clock and seeded random
// numbers (queries and mutations are deterministic), and what it has read.
import { randomHex, randomUint32 } from "../random.js";
import { realNow } from "../clock.js";
import type { Stream } from "./streams.js";
import type { Journal } from "./pages.js";
import type { OutsideWork } from "./outsideWork.js";
import type { Identity, ReadSet, UdfKind } from "./types.js";
import { isJsonObject } from "./fields.js";
import { parseClientJson } from "../input/json.js";
import type { ValidatorJson } from "../validate.js";
import type { RunText } from "./pieceTexts.js";
import type { CallMemo } from "./callMemo.js";

export type Exec = {
  kind: UdfKind;
  udfPath: string;
  identity: Identity | null;
  requestId: string;
  now: number;
  random: () => number;
  /** Only queries record reads: live queries re-run when a commit touches them. */
  reads: ReadSet | null;
  streams: Map<number, Stream>;
  journal: Journal | null;
  newJournal: Journal | null;
  /**
   * Nested query results this run took from those shared between live queries (a
   * live query run on a worker); null where nested queries are not shared.
   */
  shared: SharedUse[] | null;
  /** The run asked who its caller is: its result may differ per caller. */
  identityRead: boolean;
  /** Where a mutation's slow pure work is done outside the lock; null elsewhere. */
  outside: OutsideWork | null;
  /** While the function runs: what its result must match, and the result text found to match it. */
  result: { returns: ValidatorJson | null; checked: string | null } | null;
  /** A mutation's work held until its commit is on disk (a deleted file's bytes); null elsewhere. */
  afterCommit: (() => Promise<void>)[] | null;
  /** Where a live query run on a worker writes its own result (never a nested call's); null elsewhere. */
  text: RunText | null;
  /** The nested calls of the same live query's last run (on a worker; never a nested call's); null elsewhere. */
  calls: CallMemo<unknown> | null;
};

/** A shared nested result a run used: computed at snapshot `ts`; `reads` only when this run computed it. */
/** `digest` stands for the text of a result this run computed: the same digest, the same value. */
/** `slot`: where the worker's part lists note the number of the part's key (see PartNumbers). */
export type SharedUse = { key: string; ts: bigint; reads: ReadSet | null; digest?: string; slot?: PartSlot };

/** One kept part's number in a worker's part lists, and which numbering gave it (null: none yet). */
export type PartSlot = { id: number; numbering: object | null };

function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function newExec(kind: UdfKind, udfPath: string, identity: Identity | null, journal: string | null = null): Exec {
  const seed = randomUint32();
  return {
    kind,
    udfPath,
    identity,
    requestId: randomHex(8),
    now: realNow(),
    random: seededRandom(seed),
    reads: kind === "query" ? { docs: new Set(), ranges: [] } : null,
    streams: new Map(),
    journal: journal ? readJournal(journal) : null,
    newJournal: null,
    shared: null,
    identityRead: false,
    outside: null,
    result: null,
    afterCommit: kind === "mutation" ? [] : null,
    text: null,
    calls: null,
  };
}

/** A live query's journal as its client sent it back: only a string end cursor counts. */
function readJournal(text: string): Journal | null {
  try {
    const journal = parseClientJson(text);
    return isJsonObject(journal) && typeof journal.end === "string" ? { end: journal.end } : null;
  } catch {
    return null;
  }
}

/**
 * A function called from a running one: its own kind and streams, the caller's reads
 * (or `reads` of its own, for a result shared with other callers).
 */
export function childExec(parent: Exec, kind: UdfKind, reads: ReadSet | null = parent.reads): Exec {
  return { ...parent, kind, streams: new Map(), reads, shared: null, identityRead: false, result: null, afterCommit: kind === "mutation" ? [] : null, text: null, calls: null };
}
