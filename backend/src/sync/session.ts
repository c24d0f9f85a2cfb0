// One client connection: its socket, versions, query set and identity, and a queue
// that handles its messages one at a time in arrival order.
import type { WebSocket } from "ws";
import type { Identity } from "../runtime.js";
import type { LiveQuery } from "./liveQueries.js";
import { Delivery } from "./delivery.js";
import type { Version } from "./wire.js";
import { closeReason, cut } from "../input/echo.js";

/** A client's protocol violation: the connection ends with this text. */
export class ProtocolError extends Error {}

/** What a connection's socket offers to gather writes. */
export type Corkable = { cork(): void; uncork(): void };

/** A query in a connection's query set, and the live query that answers it. */
export type QueryRef = { session: Session; queryId: number; sub: LiveQuery<QueryRef>; lastSent: string | null };

/** What a session needs of the server that holds it. */
export type SessionHost = {
  log(line: string): void;
  /** The session may need a transition at the next flush; `owed` when a write's answer asks for one. */
  markPending(session: Session, owed?: boolean): void;
  drop(session: Session): void;
};

export class Session {
  sessionId = "";
  sent: Version = { querySet: 0, identity: 0, ts: 0n };
  targetQuerySet = 0;
  targetIdentity = 0;
  identity: Identity | null = null;
  queries = new Map<number, QueryRef>();
  removed: number[] = [];
  needsTransition = false;
  /** The newest commit this connection was answered about, and whether a transition at or after it must still follow the answer. */
  owed = 0n;
  owing = false;
  closed = false;
  readonly delivery: Delivery;
  private queue: Promise<void> = Promise.resolve();
  private gathering = false;

  constructor(
    readonly ws: WebSocket,
    private readonly socket: Corkable | null,
    private readonly host: SessionHost,
  ) {
    this.delivery = new Delivery({ open: () => !this.closed && ws.readyState === ws.OPEN, ping: (token) => ws.ping(token) });
  }

  send(message: Record<string, unknown>) {
    this.sendText(JSON.stringify(message));
  }

  sendText(text: string) {
    if (this.closed || this.ws.readyState !== this.ws.OPEN) return;
    this.gather();
    this.ws.send(text);
  }

  /**
   * Holds what is sent until the current run of code ends, then writes it at once: a
   * write's answer, the transition after it and the ping that asks for its receipt cost
   * one system call, not three.
   */
  private gather() {
    if (!this.socket || this.gathering) return;
    this.gathering = true;
    this.socket.cork();
    process.nextTick(() => {
      this.gathering = false;
      this.socket!.uncork();
    });
  }

  /** Asks for a transition at the next flush even when no query result changed. */
  wantTransition() {
    this.needsTransition = true;
    this.host.markPending(this);
  }

  /** Asks for a transition at or after commit `ts`, which a reply just told of. */
  owe(ts: bigint) {
    if (ts > this.owed) this.owed = ts;
    // Even when the last transition was already later: the client looks for one after the answer.
    this.owing = true;
    this.host.markPending(this, true);
  }

  fatal(error: string) {
    this.host.log(`socket closed: ${error}`);
    try {
      this.send({ type: "FatalError", error });
      this.ws.close(1011, closeReason(error));
    } catch (e: any) {
      this.host.log(`closing a socket failed: ${cut(String(e?.message ?? e), 200)}`);
      this.ws.terminate();
    }
    this.host.drop(this);
  }

  enqueue(task: () => Promise<void>) {
    // A socket closed for an earlier message runs nothing it sent after it.
    this.queue = this.queue.then(() => (this.closed ? undefined : task())).catch((e) => {
      if (e instanceof ProtocolError) this.fatal(e.message);
      else {
        this.host.log(`socket error: ${cut(String(e?.stack ?? e), 2000)}`);
        this.fatal("Internal error while handling a message.");
      }
    });
  }
}
