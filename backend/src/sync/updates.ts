// Bringing connections up to date after commits and query-set changes: one flush at a
// time inside the lock re-runs the invalidated live queries, then sends a transition
// only to the connections that have something new.
import type { Runtime } from "../runtime.js";
import type { LiveQueries } from "./liveQueries.js";
import type { QueryRef, Session } from "./session.js";
import { transitionText, queryRemovedText, type Version } from "./wire.js";

export class Updates {
  /** Connections that may need a transition at the next flush. */
  private pending = new Set<Session>();
  private scheduled = false;

  constructor(
    private readonly runtime: Runtime,
    private readonly live: LiveQueries<QueryRef>,
    private readonly log: (line: string) => void,
  ) {}

  markPending(session: Session) {
    if (!session.closed) this.pending.add(session);
  }

  forget(session: Session) {
    this.pending.delete(session);
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    setImmediate(() => {
      this.scheduled = false;
      void this.runtime.lock.run(() => this.flush()).catch((e) => this.log(`update failed: ${e?.stack ?? e}`));
    });
  }

  /** Brings every connection up to the current snapshot; runs inside the lock. */
  async flush() {
    await this.live.rerun();
    const ts = this.runtime.store.ts;
    const sessions = [...this.pending];
    this.pending.clear();
    for (const session of sessions) {
      if (!session.closed) this.sendTransition(session, ts);
    }
  }

  private sendTransition(session: Session, ts: bigint) {
    const modifications: string[] = [];
    for (const queryId of session.removed) modifications.push(queryRemovedText(queryId));
    session.removed = [];
    for (const ref of session.queries.values()) {
      const sub = ref.sub;
      if (!sub.valid || ref.lastSent === sub.resultText) continue;
      ref.lastSent = sub.resultText;
      modifications.push(sub.modification!.head + ref.queryId + sub.modification!.tail);
    }
    if (!modifications.length && !session.needsTransition) return;
    const end: Version = { querySet: session.targetQuerySet, identity: session.targetIdentity, ts: ts > session.sent.ts ? ts : session.sent.ts };
    session.sendText(transitionText(session.sent, end, modifications));
    session.sent = end;
    session.needsTransition = false;
    session.delivery.transitionSent();
  }
}
