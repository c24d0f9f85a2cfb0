// Bringing connections up to date. A flush never waits: it sends each pending
// connection a transition at the latest timestamp where all of its queries have good
// results, if that shows it something new or a commit it was answered about; a
// connection still waiting for a query's run is marked again when the run ends.
// Connections owed a transition for a write are served right after its commit; the
// rest (fan-out of new results) in slices, so that other writes get their turns between.
// No transition shows a commit before the disk has it: a connection whose results are
// all newer waits for the sync.
import type { LiveQueries } from "./liveQueries.js";
import type { QueryRef, Session } from "./session.js";
import { transitionBytes, sameResult, type Modification, type Version } from "./wire.js";
import { thrownStack } from "../failures.js";
import { timeline } from "../timeline.js";

/** Time one turn of the event loop spends on fan-out before it lets other work in. */
const FLUSH_SLICE_MS = 3;

export class Updates {
  /** Connections that may need a transition at the next flush. */
  private pending = new Set<Session>();
  /** Of those, the ones a write's answer owes a transition. */
  private owed = new Set<Session>();
  private scheduled = false;
  /** Connections whose results all wait for the disk. */
  private heldForDisk = new Set<Session>();

  constructor(
    private readonly live: LiveQueries<QueryRef>,
    /** The newest commit on disk. */
    private readonly durableTs: () => bigint,
    private readonly log: (line: string) => void,
  ) {}

  /**
   * The disk caught up: the connections a write's answer owes a transition are served
   * now, as right after a commit; the others at the next flush.
   */
  synced() {
    if (!this.heldForDisk.size) return;
    const held = [...this.heldForDisk];
    this.heldForDisk.clear();
    for (const session of held) this.markPending(session, session.owing);
    this.flushOwed();
  }

  markPending(session: Session, owed = false) {
    if (session.closed) return;
    this.pending.add(session);
    if (owed) this.owed.add(session);
  }

  forget(session: Session) {
    this.pending.delete(session);
    this.owed.delete(session);
    this.heldForDisk.delete(session);
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    setImmediate(() => {
      this.scheduled = false;
      try {
        this.flush();
      } catch (e) {
        this.log(`update failed: ${thrownStack(e)}`);
      }
    });
  }

  /** Sends pending connections what they can be shown now, a slice at a time; the rest at the next turn. */
  flush() {
    const began = performance.now();
    const until = began + FLUSH_SLICE_MS;
    let n = 0;
    for (const session of this.pending) {
      // The clock is read every few connections: one transition costs microseconds.
      if (++n % 8 === 0 && performance.now() >= until) {
        timeline?.span("flush", began, { n });
        this.schedule();
        return;
      }
      this.pending.delete(session);
      this.owed.delete(session);
      if (!session.closed) this.sendTransition(session);
    }
    timeline?.span("flush", began, { n });
  }

  /** Right after a commit: the connections its answers owe a transition; the others at the next turn. */
  flushOwed() {
    const began = timeline ? performance.now() : 0;
    for (const session of this.owed) {
      this.pending.delete(session);
      if (!session.closed) this.sendTransition(session);
    }
    this.owed.clear();
    timeline?.span("flush owed", began);
    if (this.pending.size) this.schedule();
  }

  private sendTransition(session: Session) {
    // Most news is a result that came out as it was, or a query good for longer: shows nothing.
    if (!session.mayShow()) return;
    // Behind on reading: it gets the newest state once its output drains.
    if (session.behind()) {
      timeline?.event("behind", { s: timeline.id(session) });
      return;
    }
    const refs = [...session.queries.values()];
    const range = this.live.consistentRange(
      refs.map((r) => r.sub),
      session.sent.ts,
    );
    if (range === null) {
      if (timeline) this.traceWait(session, refs);
      return;
    }
    const durable = this.durableTs();
    if (range.lo > durable) {
      this.heldForDisk.add(session);
      return;
    }
    const ts = range.hi < durable ? range.hi : durable;
    const removed = session.removed;
    session.removed = [];
    const changed: { m: Modification; queryId: number }[] = [];
    for (const ref of refs) {
      const sub = ref.sub;
      if (sameResult(ref.lastSent, sub.resultText)) continue;
      ref.lastSent = sub.resultText;
      changed.push({ m: sub.modification!, queryId: ref.queryId });
    }
    // Each result now shown is as sent, or goes out now.
    session.news = false;
    const n = removed.length + changed.length;
    const owed = session.owing && session.owed <= ts;
    if (!n && !session.needsTransition && !owed) return;
    const end: Version = { querySet: session.targetQuerySet, identity: session.targetIdentity, ts };
    session.sendBytes(transitionBytes(session.sent, end, removed, changed));
    session.sent = end;
    session.needsTransition = false;
    if (owed) session.owing = false;
    session.delivery.transitionSent(ts);
    timeline?.event("transition", { s: timeline.id(session), ts, n });
  }

  /** Which of a connection's queries keep it from a transition. */
  private traceWait(session: Session, refs: QueryRef[]) {
    const t = timeline!;
    const { unrun, stale, newest } = this.live.blockers(refs.map((r) => r.sub));
    const name = (sub?: { udfPath: string; ts: bigint; staleAt: bigint | null }) => sub && { k: t.id(sub), f: sub.udfPath, ts: sub.ts, staleAt: sub.staleAt };
    t.event("waits", { s: t.id(session), unrun: name(unrun), stale: name(stale), newest: name(newest) });
  }
}
