// Bringing connections up to date. A flush never waits: it sends each pending
// connection a transition at the latest timestamp where all of its queries have good
// results, if that shows it something new or a commit it was answered about; a
// connection still waiting for a query's run is marked again when the run ends.
import type { LiveQueries } from "./liveQueries.js";
import type { QueryRef, Session } from "./session.js";
import { transitionText, queryRemovedText, type Version } from "./wire.js";

export class Updates {
  /** Connections that may need a transition at the next flush. */
  private pending = new Set<Session>();
  private scheduled = false;

  constructor(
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
      try {
        this.flush();
      } catch (e: any) {
        this.log(`update failed: ${e?.stack ?? e}`);
      }
    });
  }

  /** Sends every pending connection what it can be shown now. */
  flush() {
    const sessions = [...this.pending];
    this.pending.clear();
    for (const session of sessions) if (!session.closed) this.sendTransition(session);
  }

  private sendTransition(session: Session) {
    const refs = [...session.queries.values()];
    const ts = this.live.consistentTs(
      refs.map((r) => r.sub),
      session.sent.ts,
    );
    if (ts === null) return;
    const modifications: string[] = [];
    for (const queryId of session.removed) modifications.push(queryRemovedText(queryId));
    session.removed = [];
    for (const ref of refs) {
      const sub = ref.sub;
      if (ref.lastSent === sub.resultText) continue;
      ref.lastSent = sub.resultText;
      modifications.push(sub.modification!.head + ref.queryId + sub.modification!.tail);
    }
    const owed = session.owing && session.owed <= ts;
    if (!modifications.length && !session.needsTransition && !owed) return;
    const end: Version = { querySet: session.targetQuerySet, identity: session.targetIdentity, ts };
    session.sendText(transitionText(session.sent, end, modifications));
    session.sent = end;
    session.needsTransition = false;
    if (owed) session.owing = false;
    session.delivery.transitionSent(ts);
  }
}
