// A share as the pool's thread posts it to a worker. Most of a wave's queries are ones
// the worker ran before, whose reads and shared parts came out as in their last run:
// such a query goes as its task's number and two bits, all in typed arrays, which cost
// next to nothing to post, instead of an object holding two long keys each. Both ends
// keep, per task, the keys of the last result the worker posted for it, so that "what
// I hold is what you sent last" is one bit. They keep in step because the pool's thread
// reads every result the worker posts, in order, each naming its task.
import type { QueryTask } from "./queryPool.js";

/** The caller holds the reads the worker last sent for this task. */
export const READS_HELD = 1;
/** The caller holds the list of shared parts the worker last sent for this task. */
export const USES_HELD = 2;

/** `fresh`: tasks the worker is sent in full (new to it), by their place in the share. */
export type WireShare = { ids: Uint32Array; held: Uint8Array; fresh: { at: number; task: QueryTask }[] };

/** What a result says of its keys: `readsKey` when its reads were sent, `usesKey` when it used shared parts. */
type Keyed = { readsKey?: string; usesKey?: string };

/** The keys of the last result posted for each task: one on each end, per worker. */
export class LastKeys {
  private reads = new Map<number, string>();
  private uses = new Map<number, string>();

  /** Notes a result posted for task `id` (both ends call it for every result, in order). */
  note(id: number, r: Keyed) {
    if (r.readsKey !== undefined) this.reads.set(id, r.readsKey);
    if (r.usesKey !== undefined) this.uses.set(id, r.usesKey);
    else this.uses.delete(id);
  }

  /** The pool's end: which of the caller's keys are the ones last sent for task `id`. */
  held(id: number, reads: string | null, uses: string | null): number {
    return (reads !== null && this.reads.get(id) === reads ? READS_HELD : 0) | (uses !== null && this.uses.get(id) === uses ? USES_HELD : 0);
  }

  /** The worker's end: the key the caller holds for task `id`, if the share says it holds it. */
  readsHeld(id: number, held: number): string | undefined {
    return held & READS_HELD ? this.reads.get(id) : undefined;
  }

  usesHeld(id: number, held: number): string | undefined {
    return held & USES_HELD ? this.uses.get(id) : undefined;
  }

  clear() {
    this.reads.clear();
    this.uses.clear();
  }
}
