// One client connection: its socket, versions, query set and identity, and a queue
// that handles its messages one at a time in arrival order.
import type { WebSocket } from "ws";
import type { Identity } from "../runtime.js";
import type { LiveQuery } from "./liveQueries.js";
import { Delivery } from "./delivery.js";
import type { ResultText, Version } from "./wire.js";
import { closeReason, cut } from "../input/echo.js";
import { MAX_ACTIONS_PER_CONNECTION, MAX_QUEUED_CALLS } from "../input/limits.js";
import { Output } from "./output.js";
import { FrameArena } from "./frameArena.js";
import { textFrameHeader } from "./textFrame.js";
import { chunksOf, sharedSize, writeText, type Message } from "../runtime/textBytes.js";
import { thrownStack, thrownText } from "../failures.js";
import { timeline } from "../timeline.js";

/** A client's protocol violation: the connection ends with this text. */
export class ProtocolError extends Error {}

/** What a connection's socket offers: gathering writes, writing, and telling when its output drained. */
export type Corkable = {
  cork(): void;
  uncork(): void;
  write(chunk: Buffer, done?: (error?: Error | null) => void): boolean;
  once(event: "drain", listener: () => void): unknown;
};

/** Why a connection's input is not read for now. */
type Hold = "screening" | "calls" | "output";

/** A query in a connection's query set, and the live query that answers it. */
/** One live query of a connection: `sub` is what subscribing it returned, set right after it is made. */
export class QueryRef {
  sub!: LiveQuery<QueryRef>;
  lastSent: ResultText | null = null;
  constructor(
    readonly session: Session,
    readonly queryId: number,
  ) {}
}

/** What a session needs of the server that holds it. */
export type SessionHost = {
  log(line: string): void;
  /** The session may need a transition at the next flush; `owed` when a write's answer asks for one. */
  markPending(session: Session, owed?: boolean): void;
  /** The session's output drained: what it missed meanwhile is due. */
  caughtUp(session: Session): void;
  drop(session: Session): void;
};

/**
 * Parts at least this long of a message at least `CHUNKED_FROM` long are written from
 * where they are kept, not copied into its frame (a smaller message costs more in writes than in copies).
 */
export const BY_REFERENCE_BYTES = 4096;
export const CHUNKED_FROM = 16 * 1024;

/** The slabs every connection's frames are cut from. */
const frames = new FrameArena();
/** Connections whose writes are held until the current run of code ends: one callback lets them all go. */
let gathered: Session[] = [];

function uncorkAll() {
  const began = timeline ? performance.now() : 0;
  const sessions = gathered;
  gathered = [];
  for (const s of sessions) s.ungather();
  timeline?.span("writes", began, { n: sessions.length });
}

export class Session {
  sessionId = "";
  sent: Version = { querySet: 0, identity: 0, ts: 0n };
  targetQuerySet = 0;
  targetIdentity = 0;
  identity: Identity | null = null;
  queries = new Map<number, QueryRef>();
  removed: number[] = [];
  needsTransition = false;
  /** Whether one of its queries may have a result other than the one it was sent (see `noteNews`). */
  news = false;
  /** The newest commit this connection was answered about, and whether a transition at or after it must still follow the answer. */
  owed = 0n;
  owing = false;
  closed = false;
  readonly delivery: Delivery;
  readonly output: Output;
  /** When a liveness ping went out unanswered, or 0. */
  pingedAt = 0;
  private queue: Promise<void> = Promise.resolve();
  private queued = 0;
  private gathering = false;
  private holds = new Set<Hold>();
  private awaitingDrain = false;
  private actions = 0;
  private actionWaiters: (() => void)[] = [];

  constructor(
    readonly ws: WebSocket,
    private readonly socket: Corkable | null,
    private readonly host: SessionHost,
    /** The client's address. */
    readonly source = "unknown",
  ) {
    this.delivery = new Delivery({ open: () => !this.closed && ws.readyState === ws.OPEN, ping: (token) => ws.ping(token) });
    this.output = new Output(ws);
  }

  /** Stops reading the connection's input until every hold is released. */
  hold(why: Hold) {
    if (!this.holds.size) this.ws.pause();
    this.holds.add(why);
  }

  /** Whether the connection's input is not being read (then neither are its answers to pings). */
  get held() {
    return this.holds.size > 0;
  }

  release(why: Hold) {
    if (!this.holds.delete(why) || this.holds.size || this.closed) return;
    this.ws.resume();
  }

  /**
   * Whether the connection is behind on reading: its transitions wait until its output
   * drains, and so does its input (calls whose answers it would not read either).
   */
  behind(): boolean {
    if (!this.output.behind()) {
      if (this.awaitingDrain) this.drained();
      return false;
    }
    if (!this.awaitingDrain && this.socket) {
      this.awaitingDrain = true;
      this.hold("output");
      this.socket.once("drain", () => this.drained());
    }
    return true;
  }

  private drained() {
    if (!this.awaitingDrain) return;
    this.awaitingDrain = false;
    this.release("output");
    this.host.caughtUp(this);
  }

  send(message: Record<string, unknown>) {
    this.sendText(JSON.stringify(message));
  }

  sendText(text: string) {
    if (this.closed || this.ws.readyState !== this.ws.OPEN) return;
    this.gather();
    this.output.queued();
    this.ws.send(text, this.output.written);
  }

  /**
   * One text message written out from its parts straight into its frame, but for its
   * large shared parts, which the socket takes as they are. Written under the socket
   * library, in turn with what it writes (it writes at once: it compresses nothing). A
   * connection that keeps up gets its frame cut from the shared slabs; one with output
   * still queued gets a buffer of its own, so that a slow reader holds on to its own
   * frames only (and to shared parts, which are never written over).
   */
  sendBytes(message: Message) {
    if (this.closed || this.ws.readyState !== this.ws.OPEN) return;
    if (!this.socket) {
      const bytes = Buffer.allocUnsafe(message.size);
      writeText(bytes, 0, message);
      this.output.queued();
      this.ws.send(bytes, { binary: false }, this.output.written);
      return;
    }
    // Large shared parts (a page every plain member gets alike) go to the socket as they
    // are, gathered with the text around them into one write: copying each into every
    // member's frame cost the thread as much again as the write.
    const chunked = message.size >= CHUNKED_FROM;
    const header = textFrameHeader(message.size);
    const size = header.length + message.size - (chunked ? sharedSize(message, BY_REFERENCE_BYTES) : 0);
    const { bytes, done } = this.output.idle ? frames.take(size) : { bytes: Buffer.allocUnsafe(size), done: null };
    header.copy(bytes);
    let chunks = [bytes];
    if (chunked) chunks = chunksOf(bytes, header.length, message, BY_REFERENCE_BYTES);
    else writeText(bytes, header.length, message);
    this.output.queued();
    this.gather();
    const last = chunks.length - 1;
    for (let i = 0; i < last; i++) this.socket.write(chunks[i]);
    this.socket.write(
      chunks[last],
      done
        ? () => {
            done();
            this.output.written();
          }
        : this.output.written,
    );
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
    gathered.push(this);
    if (gathered.length === 1) process.nextTick(uncorkAll);
  }

  /** Writes what was gathered (at the end of the run of code that gathered it). */
  ungather() {
    this.gathering = false;
    this.socket!.uncork();
  }

  /**
   * A query of this connection has a new result, or the same one good for longer: only
   * the first may need showing. Whether the connection may need a transition now.
   */
  noteNews(ref: QueryRef): boolean {
    if (ref.lastSent !== ref.sub.resultText) this.news = true;
    return this.mayShow();
  }

  /** Whether a transition could show anything: a new result, a query removed, one asked for, or one owed for an answer. */
  mayShow(): boolean {
    return this.news || this.needsTransition || this.owing || this.removed.length > 0;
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

  fatal(error: string, code = 1011) {
    this.host.log(`socket closed: ${error}`);
    try {
      this.send({ type: "FatalError", error });
      this.ws.close(code, closeReason(error));
    } catch (e) {
      this.host.log(`closing a socket failed: ${cut(thrownText(e), 200)}`);
      this.ws.terminate();
    }
    this.host.drop(this);
  }

  /**
   * Ends a connection that no longer takes what it is sent: the close frame is queued
   * behind what it did not read, and the socket goes soon after, with its buffers.
   */
  end(error: string) {
    this.fatal(error, 1008);
    setTimeout(() => this.ws.terminate(), 1000).unref();
  }

  /** Waits for a turn to start an action: a connection runs a few at once; `actionDone` ends the turn. */
  async actionSlot() {
    while (this.actions >= MAX_ACTIONS_PER_CONNECTION) await new Promise<void>((resolve) => this.actionWaiters.push(resolve));
    this.actions++;
  }

  actionDone() {
    this.actions--;
    this.actionWaiters.shift()?.();
  }

  enqueue(task: () => void | Promise<void>) {
    // A client that sends faster than it is served waits: its socket is not read meanwhile.
    if (++this.queued >= MAX_QUEUED_CALLS) this.hold("calls");
    // A socket closed for an earlier message runs nothing it sent after it.
    this.queue = this.queue
      .then(() => (this.closed ? undefined : task()))
      .catch((e) => {
        if (e instanceof ProtocolError) this.fatal(e.message);
        else {
          this.host.log(`socket error: ${cut(thrownStack(e), 2000)}`);
          this.fatal("Internal error while handling a message.");
        }
      })
      .finally(() => {
        if (--this.queued <= MAX_QUEUED_CALLS / 2) this.release("calls");
      });
  }
}
