// Keeps the record of applied mutations down to what a client may still resend.
//
// A client resends, on every new socket, each mutation it has not yet seen both
// answered and reflected in a transition, in request order and before anything
// new. So a record can go once the client has provably received its answer and a
// later transition, or once a new socket's first mutation shows the client resends
// nothing older. What neither proves (a client that went away for good) goes after
// the retention period.
import type { Store } from "./storage.js";
import { thrownStack } from "./failures.js";

export const RESEND_RETENTION_MS = 7 * 24 * 60 * 60 * 1000;

/** Per session, the lowest request still kept, and requests to forget: plain lists, so they can go to the writer thread. */
export type Forgettable = { floors: [string, number][]; settled: [string, number[]][] };

/** Deletes the records `taken` names; runs inside a write transaction. */
export function forgetResends(store: Store, taken: Forgettable) {
  for (const [session, request] of taken.floors) store.forgetAppliedBelow(session, request);
  for (const [session, requests] of taken.settled) store.forgetApplied(session, requests);
}

export type ResendOptions = {
  /** Runs `fn` in a write transaction of its own. */
  write: (fn: () => void) => Promise<unknown>;
  log: (line: string) => void;
  /** How long a client that went away may still come back and resend. */
  retentionMs?: number;
  /** How soon settled records leave the disk when no mutation commits meanwhile. */
  settleMs?: number;
  /** How often records older than the retention period are looked for. */
  pruneEveryMs?: number;
};

export class ResendLog {
  /** Per session, requests its client will never send again. */
  private settledRequests = new Map<string, number[]>();
  /** Per session, the lowest request its client may still send. */
  private floors = new Map<string, number>();
  private settleTimer: NodeJS.Timeout | null = null;
  private pruner: NodeJS.Timeout;
  private retentionMs: number;
  private settleMs: number;

  constructor(
    private store: Store,
    private opts: ResendOptions,
  ) {
    this.retentionMs = opts.retentionMs ?? RESEND_RETENTION_MS;
    this.settleMs = opts.settleMs ?? 1000;
    this.pruner = setInterval(() => this.writeSoon(() => this.store.pruneApplied(this.retentionMs)), opts.pruneEveryMs ?? 60 * 60 * 1000);
    this.pruner.unref();
  }

  /** The client has received these answers and a transition after them: it will not resend them. */
  settled(session: string, requests: number[]) {
    if (!requests.length) return;
    const list = this.settledRequests.get(session);
    if (list) list.push(...requests);
    else this.settledRequests.set(session, [...requests]);
    this.armSettle();
  }

  /** The first mutation on a new socket: the client will send nothing older again. */
  resendsFrom(session: string, request: number) {
    if (request <= (this.floors.get(session) ?? 0)) return;
    this.floors.set(session, request);
    this.armSettle();
  }

  get pending() {
    return this.settledRequests.size + this.floors.size > 0;
  }

  /** Deletes what was queued; runs inside a write transaction. See `take`. */
  drain() {
    forgetResends(this.store, this.take());
  }

  /**
   * What was queued, for `forgetResends` inside a write transaction (a mutation group's,
   * so it costs no commit of its own). Should that transaction fail, the rows it would
   * have deleted are left for the retention period.
   */
  take(): Forgettable {
    const taken = { floors: [...this.floors], settled: [...this.settledRequests] };
    this.floors.clear();
    this.settledRequests.clear();
    return taken;
  }

  stop() {
    clearInterval(this.pruner);
    if (this.settleTimer) clearTimeout(this.settleTimer);
    this.settleTimer = null;
  }

  private armSettle() {
    if (this.settleTimer) return;
    this.settleTimer = setTimeout(() => {
      this.settleTimer = null;
      if (this.pending) this.writeSoon(() => this.drain());
    }, this.settleMs);
    this.settleTimer.unref();
  }

  private writeSoon(fn: () => void) {
    this.opts.write(fn).catch((e) => this.opts.log(`pruning applied mutations failed: ${thrownStack(e)}`));
  }
}
