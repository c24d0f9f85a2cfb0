// The client's WebSocket sync protocol: holds the connections and wires their
// sockets to the protocol, the shared live queries and the flush that updates them.
import { timeline } from "./timeline.js";
import type { WebSocket } from "ws";
import type { Runtime } from "./runtime.js";
import type { Write } from "./storage.js";
import type { TokenVerifier } from "./auth.js";
import { Session, type QueryRef, type Corkable } from "./sync/session.js";
import { LiveQueries } from "./sync/liveQueries.js";
import { Updates } from "./sync/updates.js";
import { Protocol } from "./sync/protocol.js";
import { FrameDecoder, type Decoded } from "./input/frames.js";
import { MAX_CONNECTIONS_PER_SOURCE, MAX_MESSAGE_BYTES, mib } from "./input/limits.js";
import { cut } from "./input/echo.js";
import { thrownStack } from "./failures.js";
import type { QueryPool } from "./runtime/queryPool.js";

/** How often every connection is pinged; one that leaves a ping unanswered until the next is ended. */
const PING_MS = Number(process.env.KIVO_PING_MS) || 15_000;
/** How often connections are checked for falling too far behind. */
const CHECK_MS = 1000;

export class SyncServer {
  private sessions = new Set<Session>();
  private live: LiveQueries<QueryRef>;
  private updates: Updates;
  private protocol: Protocol;
  private pinger: NodeJS.Timeout;
  private checker: NodeJS.Timeout;
  private decoder: FrameDecoder;

  /** Live queries run on `pool`'s workers. */
  constructor(
    private runtime: Runtime,
    verifier: () => TokenVerifier,
    readonly log: (line: string) => void,
    private pool: QueryPool,
  ) {
    this.live = new LiveQueries<QueryRef>({
      pool,
      latest: () => runtime.store.ts,
      fieldsOf: (table, index) => runtime.store.indexes.get(table)?.get(index) ?? [],
      onNews: (ref) => {
        // A result the same as the one shown, on a connection with nothing else to show, asks for no flush.
        if (!ref.session.noteNews(ref)) return;
        this.markPending(ref.session);
        this.scheduleFlush();
      },
    });
    this.updates = new Updates(this.live, () => runtime.store.durableTs, log);
    runtime.store.onSynced(() => this.updates.synced());
    this.protocol = new Protocol({
      runtime,
      verifier,
      live: this.live,
      scheduleFlush: () => this.scheduleFlush(),
      drop: (session) => this.drop(session),
      signedOutQueries: () => this.signedOutQueries(),
      log,
    });
    this.pinger = setInterval(() => this.ping(), PING_MS);
    this.pinger.unref();
    this.checker = setInterval(() => this.check(), CHECK_MS);
    this.checker.unref();
    this.decoder = new FrameDecoder(log);
  }

  get maxFrame() {
    return MAX_MESSAGE_BYTES;
  }

  get connectionCount() {
    return this.sessions.size;
  }

  /** What the server holds for its connections, for the health check: none of it outlives them. */
  stats() {
    const { liveQueries, sharedResults, watchedDocuments, watchedRanges, running, runs, dropped, refiled, computedAgain, checks, unchanged, byFunction, byCause } = this.live.stats();
    const rss = process.memoryUsage.rss();
    return {
      connections: this.sessions.size,
      liveQueries,
      sharedResults,
      running,
      runs,
      dropped,
      refiled,
      computedAgain,
      checks,
      unchanged,
      byFunction,
      byCause,
      watchedDocuments,
      tableWatches: watchedRanges,
      memoryMb: Math.round(rss / 2 ** 20),
      memoryPerConnectionKb: this.sessions.size ? Math.round(rss / 1024 / this.sessions.size) : 0,
      queryThreads: this.pool.threads(),
      partsComputed: this.pool.partsComputed,
      commits: this.runtime.commits,
      workersIdleMs: Math.round(this.pool.idleWhileWaiting),
    };
  }

  /**
   * The protocol's ping for the client, and a socket-level one whose answer comes only
   * after the client read everything before it: a client that answers neither is gone
   * or not reading.
   */
  private ping() {
    const now = performance.now();
    for (const s of this.sessions) {
      // Its answer may wait unread behind input held back here: the bounds on output judge it then.
      if (s.held) s.pingedAt = 0;
      else if (s.pingedAt && now - s.pingedAt >= PING_MS * 0.9) {
        s.end(`No answer to pings for ${Math.round((now - s.pingedAt) / 1000)} s.`);
        continue;
      }
      s.send({ type: "Ping" });
      if (!s.pingedAt && s.ws.readyState === s.ws.OPEN) {
        s.pingedAt = now;
        s.ws.ping("alive");
      }
    }
  }

  /** Ends connections that stayed behind too long; resumes those whose output drained unnoticed. */
  private check() {
    const now = performance.now();
    for (const s of this.sessions) {
      const why = s.output.overdue(now);
      if (why) s.end(why);
      else s.behind();
    }
  }

  close() {
    clearInterval(this.pinger);
    clearInterval(this.checker);
    this.decoder.close();
    for (const s of [...this.sessions]) {
      s.ws.close(1001, "server shutting down");
      this.drop(s);
    }
  }

  /** `socket` is the connection under `ws`: what is sent to it in one turn leaves in one write. */
  attach(ws: WebSocket, socket?: Corkable & { remoteAddress?: string }) {
    const source = socket?.remoteAddress ?? "unknown";
    if (this.countFrom(source) >= MAX_CONNECTIONS_PER_SOURCE) {
      this.log(`socket refused: ${MAX_CONNECTIONS_PER_SOURCE} connections from ${source}`);
      ws.close(1008, `Too many connections from this address: the limit is ${MAX_CONNECTIONS_PER_SOURCE}.`);
      return;
    }
    const session = new Session(ws, socket ?? null, {
      log: this.log,
      markPending: (s, owed) => this.markPending(s, owed),
      caughtUp: (s) => {
        this.markPending(s);
        this.scheduleFlush();
      },
      drop: (s) => this.drop(s),
    }, source);
    this.sessions.add(session);
    // The socket library closes on a frame over its bound without saying why.
    const close = ws.close.bind(ws);
    ws.close = (code?: number, reason?: string | Buffer) =>
      close(code, code === 1009 && !reason ? `Message too large: the limit is ${mib(MAX_MESSAGE_BYTES)}.` : reason);
    // Frames are handled in the order they came, also while a large one is being screened.
    let inbox: Promise<void> = Promise.resolve();
    const receive = (decoded: Decoded) => {
      if (session.closed) return;
      if (!decoded.ok) return session.fatal(decoded.refusal);
      this.protocol.handle(session, decoded.message);
    };
    ws.on("message", (data, isBinary) => {
      // Whatever one socket sends, its failure ends at its own socket.
      const failed = (e: unknown) => {
        this.log(`socket error: ${cut(thrownStack(e), 2000)}`);
        session.fatal("Internal error while handling a message.");
      };
      try {
        if (session.closed) return;
        // A client still sending is there: its answer to a ping may be queued behind what it sent.
        session.pingedAt = 0;
        if (isBinary) return session.fatal("Binary frames are not part of this protocol.");
        const decoded = this.decoder.decode(data as Buffer);
        if (decoded instanceof Promise) {
          // One large frame at a time per socket: the next is not read until this one is screened.
          session.hold("screening");
          void decoded.finally(() => session.release("screening"));
        }
        inbox = inbox.then(() => decoded).then(receive).catch(failed);
      } catch (e) {
        failed(e);
      }
    });
    ws.on("pong", (data) => {
      // Any answer shows the client read everything sent before its ping.
      session.pingedAt = 0;
      session.delivery.pong(data, (requests) => {
        if (session.sessionId) this.runtime.resends.settled(session.sessionId, requests);
      });
    });
    ws.on("close", () => this.drop(session));
    ws.on("error", () => this.drop(session));
  }

  private countFrom(source: string) {
    let n = 0;
    for (const s of this.sessions) if (s.source === source) n++;
    return n;
  }

  /** Live queries held by connections that are not signed in, all together. */
  private signedOutQueries() {
    let n = 0;
    for (const s of this.sessions) if (!s.identity) n += s.queries.size;
    return n;
  }

  drop(session: Session) {
    if (session.closed) return;
    session.closed = true;
    this.sessions.delete(session);
    this.updates.forget(session);
    for (const ref of session.queries.values()) this.live.release(ref, ref.sub);
    session.queries.clear();
  }

  /** Sends every live query whose reads a commit touched to run again (right after the commit). */
  onCommit(ts: bigint, writes: Write[]) {
    // A new message is named with its space, for following it to each connection.
    timeline?.event("commit", { ts, messages: writes.filter((w) => w.table === "messages" && !w.before && w.after).map((w) => ({ id: w.id, space: w.after!.spaceId })) });
    const began = timeline ? performance.now() : 0;
    this.live.onCommit(ts, writes);
    timeline?.span("invalidate", began, { writes: writes.length });
  }

  markPending(session: Session, owed = false) {
    this.updates.markPending(session, owed);
  }

  scheduleFlush() {
    this.updates.schedule();
  }

  /**
   * After a commit: sends the connections its answers owe a transition what they can
   * have now, and leaves the others to the next turn; never waits itself.
   */
  flushOwed() {
    this.updates.flushOwed();
  }
}
