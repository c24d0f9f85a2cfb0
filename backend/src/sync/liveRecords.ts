// What the live-query bookkeeping keeps: a live query shared by its connections, and a
// nested result shared by the live queries built on it.
import type { Identity, JSONValue, ReadSet } from "../runtime.js";
import type { QueryTask } from "../runtime/queryPool.js";
import type { SharedUse } from "../runtime/exec.js";
import type { Modification, ResultText } from "./wire.js";
import type { CutoffHistory } from "./cutoffRule.js";

/** One connection's use of a live query: what it was sent last. */
export type Subscriber = { lastSent: ResultText | null };

/**
 * A shared nested result: good from `validFrom` until `staleAt`, used by `dependents`.
 * `digest` stands for its value (null: unknown, so a touch re-runs the dependents);
 * `checking`: the commit at which a run computing it afresh was sent, if one is out;
 * `history`: how its computations after each kind of touch came out lately (see cutoffRule).
 */
export type SharedRecord<U extends Subscriber> = {
  key: string;
  validFrom: bigint;
  staleAt: bigint | null;
  digest: string | null;
  checking: bigint | null;
  history: CutoffHistory;
  /** The tables whose writes touched it since its version, each with the first and last such commit. */
  touches: Map<string, { first: bigint; last: bigint }>;
  dependents: Set<LiveQuery<U>>;
  /** The dependents held for it (each has it in `held`): a check's outcome visits these, not every dependent. */
  holding: Set<LiveQuery<U>>;
};

export type LiveQuery<U extends Subscriber> = {
  key: string;
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  journal: string | null;
  /** Compared with what each connection was sent last, to push only changes; "" before the first result. */
  resultText: ResultText;
  /** The result as a query-set modification, serialised once for every connection but its queryId. */
  modification: Modification | null;
  /** The snapshot the result was read at. */
  ts: bigint;
  /** The first commit after `ts` that touched what the result read; null while none did. */
  staleAt: bigint | null;
  /** What the result read; null before the first result. */
  reads: ReadSet | null;
  /** Stands for `reads`: the same key, the same reads. */
  readsKey: string | null;
  /** While it runs: the commit its snapshot includes at least. */
  runningFrom: bigint | null;
  /** Its arguments passed their validator once: later runs skip the check. */
  argsChecked: boolean;
  /** What a worker is sent to run it, kept while it stays the same so that each worker is sent it once. */
  task: QueryTask | null;
  /** The shared results its result was built on. */
  uses: Set<SharedRecord<U>>;
  /** The same, as its last run listed them (each at the version it took), and the key that stands for that list. */
  usedList: SharedUse[];
  /** The records of `usedList`, place for place. */
  usedRecords: SharedRecord<U>[];
  usesKey: string | null;
  /**
   * Stale only because these shared results were touched (one commit often touches
   * several a query uses: the caller's row and the space's): waits to learn whether
   * their values changed. Empty when not held.
   */
  held: Set<SharedRecord<U>>;
  /** A commit that touched few reached it while its run was already with a worker: its next run goes first too. */
  hurryNext: boolean;
  users: Set<U>;
};

export type Owner<U extends Subscriber> = LiveQuery<U> | SharedRecord<U>;

/** `sub` waits for `record`'s check; both sides know it. */
export function hold<U extends Subscriber>(sub: LiveQuery<U>, record: SharedRecord<U>) {
  sub.held.add(record);
  record.holding.add(sub);
}

export function unhold<U extends Subscriber>(sub: LiveQuery<U>, record: SharedRecord<U>) {
  sub.held.delete(record);
  record.holding.delete(sub);
}

/** `sub` waits for no check any more. */
export function unholdAll<U extends Subscriber>(sub: LiveQuery<U>) {
  for (const record of sub.held) record.holding.delete(sub);
  // Clearing a set makes a new table even when it is empty: one per run adds up.
  if (sub.held.size) sub.held.clear();
}
export const isShared = <U extends Subscriber>(o: Owner<U>): o is SharedRecord<U> => "dependents" in o;
