// Live queries shared between connections: one per function, arguments, user and
// journal, however many connections watch it; re-run only when a commit touched what
// it read.
import type { Runtime, Identity, JSONValue, ReadSet } from "../runtime.js";
import type { Write } from "../storage.js";
import { ReadIndex } from "./readIndex.js";
import { queryResultText } from "./wire.js";

/** One connection's use of a live query: what it was sent last. */
export type Subscriber = { lastSent: string | null };

export type LiveQuery<U extends Subscriber> = {
  key: string;
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  journal: string | null;
  valid: boolean;
  /** Compared with what each connection was sent last, to push only changes. */
  resultText: string;
  /** The result as a query-set modification, serialised once for every connection: the text around its queryId. */
  modification: { head: string; tail: string } | null;
  reads: ReadSet | null;
  users: Set<U>;
};

export class LiveQueries<U extends Subscriber> {
  private subs = new Map<string, LiveQuery<U>>();
  /** Live queries to (re-)run at the next flush. */
  private dirty = new Set<LiveQuery<U>>();
  private index: ReadIndex<LiveQuery<U>>;

  /** `onNews` hears of each user whose live query now has a result it was not sent. */
  constructor(
    private readonly runtime: Runtime,
    private readonly onNews: (user: U) => void,
  ) {
    this.index = new ReadIndex((table, index) => runtime.store.indexes.get(table)?.get(index) ?? []);
  }

  stats() {
    return { liveQueries: this.subs.size, watchedDocuments: this.index.watchedDocuments, tableWatches: this.index.tableWatches };
  }

  subscribe(user: U, udfPath: string, args: JSONValue, identity: Identity | null, journal: string | null): LiveQuery<U> {
    const key = JSON.stringify([udfPath, args, identity?.tokenIdentifier ?? null, journal]);
    let sub = this.subs.get(key);
    if (!sub) {
      sub = { key, udfPath, args, identity, journal, valid: false, resultText: "", modification: null, reads: null, users: new Set() };
      this.subs.set(key, sub);
      this.dirty.add(sub);
    }
    sub.users.add(user);
    return sub;
  }

  release(user: U, sub: LiveQuery<U>) {
    sub.users.delete(user);
    if (sub.users.size === 0) {
      this.subs.delete(sub.key);
      this.dirty.delete(sub);
      this.index.remove(sub);
    }
  }

  /** Marks every live query whose reads a commit touched (inside the lock); true when any was. */
  invalidate(writes: Write[]): boolean {
    let any = false;
    this.index.invalidate(writes, (sub) => {
      this.dirty.add(sub);
      any = true;
    });
    return any;
  }

  /** Re-runs each invalidated live query once (inside the lock), however many connections share it. */
  async rerun() {
    for (const sub of this.dirty) {
      this.dirty.delete(sub);
      if (!sub.valid && sub.users.size > 0) await this.execute(sub);
    }
  }

  private async execute(sub: LiveQuery<U>) {
    this.index.remove(sub);
    const { outcome, reads, journal } = await this.runtime.execQuery(sub.udfPath, sub.args, sub.identity, { journal: sub.journal });
    const { resultText, head, tail } = queryResultText(outcome, JSON.stringify(journal ?? sub.journal));
    sub.resultText = resultText;
    sub.modification = { head, tail };
    sub.reads = reads;
    sub.valid = true;
    // Every connection let go of it while it ran: indexing it now would keep it for nobody.
    if (sub.users.size === 0) return;
    this.index.add(sub);
    for (const user of sub.users) if (user.lastSent !== sub.resultText) this.onNews(user);
  }
}
