// The client's WebSocket sync protocol: query sets, authentication, mutations and
// actions per connection; live queries shared between connections and re-run only
// when a commit touches what they read.
import type { WebSocket } from "ws";
import type { Runtime, Identity, JSONValue, ReadSet } from "./runtime.js";
import type { Write } from "./storage.js";
import { indexKey } from "./keys.js";
import { AuthError, type TokenVerifier } from "./auth.js";

type Version = { querySet: number; identity: number; ts: bigint };

type Subscription = {
  key: string;
  udfPath: string;
  args: JSONValue;
  identity: Identity | null;
  journal: string | null;
  valid: boolean;
  /** Compared with what each connection was sent last, to push only changes. */
  resultText: string;
  /** The result as a query-set modification, serialised once for every connection: the text after its queryId. */
  modification: { head: string; tail: string } | null;
  reads: ReadSet | null;
  users: Set<QueryRef>;
};

type QueryRef = { session: Session; queryId: number; sub: Subscription; lastSent: string | null };

const PING_MS = 15_000;
const MAX_FRAME = 64 * 1024 * 1024;
/** Answers per connection awaiting proof of delivery; beyond this the oldest are left to the record's retention. */
const MAX_UNSETTLED = 4096;

export function encodeTs(ts: bigint): string {
  const b = Buffer.alloc(8);
  b.writeBigUInt64LE(ts);
  return b.toString("base64");
}

class ProtocolError extends Error {}

export class Session {
  sessionId = "";
  sent: Version = { querySet: 0, identity: 0, ts: 0n };
  targetQuerySet = 0;
  targetIdentity = 0;
  identity: Identity | null = null;
  queries = new Map<number, QueryRef>();
  removed: number[] = [];
  needsTransition = false;
  closed = false;
  /** Whether a mutation came on this socket yet: the first shows what the client still resends. */
  sawMutation = false;
  /** Requests answered successfully on this socket, not yet followed by a transition. */
  answered: number[] = [];
  /** Requests answered and followed by a transition, not yet proven received. */
  unsettled: number[] = [];
  /** The socket-level ping in flight: its pong proves the client received every frame before it. */
  probe: { token: string; requests: number[] } | null = null;
  private queue: Promise<void> = Promise.resolve();

  constructor(
    readonly ws: WebSocket,
    readonly sync: SyncServer,
  ) {}

  send(message: Record<string, unknown>) {
    this.sendText(JSON.stringify(message));
  }

  sendText(text: string) {
    if (this.closed || this.ws.readyState !== this.ws.OPEN) return;
    this.ws.send(text);
  }

  /** Asks for a transition at the next flush even when no query result changed. */
  wantTransition() {
    this.needsTransition = true;
    this.sync.markPending(this);
  }

  fatal(error: string) {
    this.sync.log(`socket closed: ${error}`);
    this.send({ type: "FatalError", error });
    this.ws.close(1011, error.slice(0, 120));
    this.sync.drop(this);
  }

  enqueue(task: () => Promise<void>) {
    this.queue = this.queue.then(task).catch((e) => {
      if (e instanceof ProtocolError) this.fatal(e.message);
      else {
        this.sync.log(`socket error: ${e?.stack ?? e}`);
        this.fatal("Internal error while handling a message.");
      }
    });
  }
}

export class SyncServer {
  private sessions = new Set<Session>();
  private subs = new Map<string, Subscription>();
  /** Live queries to (re-)run at the next flush. */
  private dirty = new Set<Subscription>();
  /** Connections that may need a transition at the next flush. */
  private pending = new Set<Session>();
  private byTable = new Map<string, Set<Subscription>>();
  private byDoc = new Map<string, Set<Subscription>>();
  private flushScheduled = false;
  private pinger: NodeJS.Timeout;
  private probes = 0;

  constructor(
    private runtime: Runtime,
    private verifier: () => TokenVerifier,
    readonly log: (line: string) => void,
  ) {
    this.pinger = setInterval(() => {
      for (const s of this.sessions) s.send({ type: "Ping" });
    }, PING_MS);
    this.pinger.unref();
  }

  get maxFrame() {
    return MAX_FRAME;
  }

  get connectionCount() {
    return this.sessions.size;
  }

  /** What the server holds for its connections, for the health check: none of it outlives them. */
  stats() {
    let tableWatches = 0;
    for (const set of this.byTable.values()) tableWatches += set.size;
    return { connections: this.sessions.size, liveQueries: this.subs.size, watchedDocuments: this.byDoc.size, tableWatches };
  }

  close() {
    clearInterval(this.pinger);
    for (const s of [...this.sessions]) {
      s.ws.close(1001, "server shutting down");
      this.drop(s);
    }
  }

  attach(ws: WebSocket) {
    const session = new Session(ws, this);
    this.sessions.add(session);
    ws.on("message", (data, isBinary) => {
      if (session.closed) return;
      if (isBinary) return session.fatal("Binary frames are not part of this protocol.");
      let message: any;
      try {
        message = JSON.parse(data.toString());
      } catch {
        return session.fatal("Malformed message: not JSON.");
      }
      if (!message || typeof message !== "object" || typeof message.type !== "string") {
        return session.fatal("Malformed message: no type.");
      }
      this.handle(session, message);
    });
    ws.on("pong", (data) => this.settle(session, data));
    ws.on("close", () => this.drop(session));
    ws.on("error", () => this.drop(session));
  }

  /**
   * Sends a socket-level ping after the answers and transitions already sent, unless
   * one is in flight. The client's socket answers it only after reading every frame
   * before it, so its pong proves those answers arrived.
   */
  private probe(session: Session) {
    if (session.probe || !session.unsettled.length || session.closed || session.ws.readyState !== session.ws.OPEN) return;
    const token = `r${++this.probes}`;
    session.probe = { token, requests: session.unsettled };
    session.unsettled = [];
    session.ws.ping(token);
  }

  private settle(session: Session, data: Buffer) {
    const probe = session.probe;
    if (!probe || data.toString() !== probe.token) return;
    session.probe = null;
    if (session.sessionId) this.runtime.resends.settled(session.sessionId, probe.requests);
    this.probe(session);
  }

  drop(session: Session) {
    if (session.closed) return;
    session.closed = true;
    this.sessions.delete(session);
    this.pending.delete(session);
    for (const ref of session.queries.values()) this.release(ref);
    session.queries.clear();
  }

  private handle(session: Session, m: any) {
    switch (m.type) {
      case "Connect":
        session.enqueue(async () => {
          if (typeof m.sessionId !== "string") throw new ProtocolError("Connect needs a sessionId.");
          if (m.sessionId !== session.sessionId) {
            session.sawMutation = false;
            session.answered = [];
            session.unsettled = [];
            session.probe = null;
          }
          session.sessionId = m.sessionId;
        });
        return;
      case "ModifyQuerySet":
        session.enqueue(async () => this.modifyQuerySet(session, m));
        return;
      case "Authenticate":
        session.enqueue(async () => this.authenticate(session, m));
        return;
      case "Mutation":
        session.enqueue(async () => this.mutation(session, m));
        return;
      case "Action":
        // Actions run side by side; they do not hold up the connection's other messages.
        session.enqueue(async () => {
          void this.action(session, m);
        });
        return;
      case "Event":
        return;
      default:
        session.fatal(`Unknown message type: ${String(m.type).slice(0, 40)}`);
    }
  }

  private singleArgs(m: any): JSONValue {
    if (!Array.isArray(m.args) || m.args.length !== 1) throw new ProtocolError("Function arguments must be a one-element array.");
    return m.args[0];
  }

  private modifyQuerySet(session: Session, m: any) {
    // Queued before the socket closed: subscribing now would keep the queries alive for nobody.
    if (session.closed) return;
    if (m.baseVersion !== session.targetQuerySet || typeof m.newVersion !== "number" || !Array.isArray(m.modifications)) {
      throw new ProtocolError(`Invalid query set modification: base version ${m.baseVersion}, expected ${session.targetQuerySet}.`);
    }
    for (const mod of m.modifications) {
      if (mod?.type === "Add") {
        if (typeof mod.queryId !== "number" || typeof mod.udfPath !== "string") throw new ProtocolError("Malformed query addition.");
        if (session.queries.has(mod.queryId)) throw new ProtocolError(`Query ${mod.queryId} is already in the query set.`);
        const ref: QueryRef = { session, queryId: mod.queryId, sub: null as any, lastSent: null };
        ref.sub = this.subscribe(ref, mod.udfPath, this.singleArgs(mod), session.identity, mod.journal ?? null);
        session.queries.set(mod.queryId, ref);
        session.removed = session.removed.filter((id) => id !== mod.queryId);
      } else if (mod?.type === "Remove") {
        const ref = session.queries.get(mod.queryId);
        if (!ref) throw new ProtocolError(`Query ${mod.queryId} is not in the query set.`);
        this.release(ref);
        session.queries.delete(mod.queryId);
        session.removed.push(mod.queryId);
      } else {
        throw new ProtocolError("Unknown query set modification.");
      }
    }
    session.targetQuerySet = m.newVersion;
    session.wantTransition();
    this.scheduleFlush();
  }

  private async authenticate(session: Session, m: any) {
    if (session.closed) return;
    if (m.baseVersion !== session.targetIdentity) {
      throw new ProtocolError(`Invalid authentication: base version ${m.baseVersion}, expected ${session.targetIdentity}.`);
    }
    let identity: Identity | null = null;
    if (m.tokenType === "User") {
      try {
        if (typeof m.value !== "string") throw new AuthError("No token given.");
        identity = await this.verifier().verify(m.value);
      } catch (e: any) {
        // Never fall back to an anonymous identity: the client must re-authenticate on a new connection.
        const error = e instanceof AuthError ? e.message : "Could not verify the token.";
        this.log(`authentication refused: ${error}`);
        session.send({ type: "AuthError", error, baseVersion: m.baseVersion, authUpdateAttempted: true });
        session.ws.close(1000, "authentication failed");
        this.drop(session);
        return;
      }
    } else if (m.tokenType !== "None") {
      throw new ProtocolError(`Unsupported token type: ${String(m.tokenType).slice(0, 20)}`);
    }
    if (session.closed) return;
    session.identity = identity;
    session.targetIdentity = m.baseVersion + 1;
    // Joined before leaving: a new token for the same user keeps its live queries
    // (and everyone else's sharing them) instead of running them all again.
    for (const ref of session.queries.values()) {
      const old = ref.sub;
      ref.sub = this.subscribe(ref, old.udfPath, old.args, identity, old.journal);
      if (ref.sub !== old) this.release(ref, old);
    }
    session.wantTransition();
    this.scheduleFlush();
  }

  private async mutation(session: Session, m: any) {
    if (typeof m.requestId !== "number" || typeof m.udfPath !== "string") throw new ProtocolError("Malformed mutation.");
    const args = this.singleArgs(m);
    const sessionId = session.sessionId;
    if (sessionId && !session.sawMutation) {
      // A new socket starts with the client's unsettled mutations in request order:
      // it will never send an older one again.
      session.sawMutation = true;
      this.runtime.resends.resendsFrom(sessionId, m.requestId);
    }
    await this.runtime.runMutation(m.udfPath, args, session.identity, {
      dedup: sessionId ? { session: sessionId, request: m.requestId } : undefined,
      // Answered as soon as the commit is durable, and before the flush that follows it
      // sends the transition the client waits for.
      reply: (outcome) => {
        if (outcome.ok) {
          session.send({ type: "MutationResponse", requestId: m.requestId, success: true, result: outcome.value, ts: encodeTs(outcome.ts), logLines: [] });
          if (sessionId === session.sessionId && !session.closed) {
            session.answered.push(m.requestId);
            if (session.answered.length + session.unsettled.length > MAX_UNSETTLED) session.unsettled.shift();
          }
          session.wantTransition();
        } else {
          session.send({
            type: "MutationResponse",
            requestId: m.requestId,
            success: false,
            result: outcome.message,
            logLines: [],
            ...(outcome.data !== undefined ? { errorData: outcome.data } : {}),
          });
        }
      },
    });
  }

  private async action(session: Session, m: any) {
    try {
      if (typeof m.requestId !== "number" || typeof m.udfPath !== "string") throw new ProtocolError("Malformed action.");
      const outcome = await this.runtime.runAction(m.udfPath, this.singleArgs(m), session.identity);
      session.send(
        outcome.ok
          ? { type: "ActionResponse", requestId: m.requestId, success: true, result: outcome.value, logLines: [] }
          : {
              type: "ActionResponse",
              requestId: m.requestId,
              success: false,
              result: outcome.message,
              logLines: [],
              ...(outcome.data !== undefined ? { errorData: outcome.data } : {}),
            },
      );
    } catch (e: any) {
      session.fatal(e instanceof ProtocolError ? e.message : "Internal error while running an action.");
    }
  }

  // --- shared live queries ----------------------------------------------------

  private subscribe(ref: QueryRef, udfPath: string, args: JSONValue, identity: Identity | null, journal: string | null): Subscription {
    const key = JSON.stringify([udfPath, args, identity?.tokenIdentifier ?? null, journal]);
    let sub = this.subs.get(key);
    if (!sub) {
      sub = { key, udfPath, args, identity, journal, valid: false, resultText: "", modification: null, reads: null, users: new Set() };
      this.subs.set(key, sub);
      this.dirty.add(sub);
    }
    sub.users.add(ref);
    return sub;
  }

  private release(ref: QueryRef, sub = ref.sub) {
    sub.users.delete(ref);
    if (sub.users.size === 0) {
      this.subs.delete(sub.key);
      this.dirty.delete(sub);
      this.unindex(sub);
    }
  }

  private unindex(sub: Subscription) {
    if (!sub.reads) return;
    for (const r of sub.reads.ranges) this.byTable.get(r.table)?.delete(sub);
    for (const id of sub.reads.docs) {
      const set = this.byDoc.get(id);
      set?.delete(sub);
      if (set && set.size === 0) this.byDoc.delete(id);
    }
  }

  private index(sub: Subscription) {
    if (!sub.reads) return;
    for (const r of sub.reads.ranges) {
      let set = this.byTable.get(r.table);
      if (!set) this.byTable.set(r.table, (set = new Set()));
      set.add(sub);
    }
    for (const id of sub.reads.docs) {
      let set = this.byDoc.get(id);
      if (!set) this.byDoc.set(id, (set = new Set()));
      set.add(sub);
    }
  }

  /** Marks every live query whose read set a commit touched (called inside the lock). */
  invalidate(writes: Write[]) {
    let any = false;
    for (const w of writes) {
      for (const sub of this.byDoc.get(w.id) ?? []) {
        if (sub.valid) {
          sub.valid = false;
          this.dirty.add(sub);
          any = true;
        }
      }
      const candidates = this.byTable.get(w.table);
      if (!candidates) continue;
      const keys = new Map<string, (Buffer | null)[]>();
      for (const sub of candidates) {
        if (!sub.valid) continue;
        for (const r of sub.reads!.ranges) {
          if (r.table !== w.table) continue;
          let pair = keys.get(r.index);
          if (!pair) {
            const fields = this.runtime.store.indexes.get(w.table)?.get(r.index) ?? [];
            pair = [w.before ? indexKey(w.before, fields) : null, w.after ? indexKey(w.after, fields) : null];
            keys.set(r.index, pair);
          }
          if (pair.some((k) => k !== null && Buffer.compare(k, r.lo) >= 0 && Buffer.compare(k, r.hi) < 0)) {
            sub.valid = false;
            this.dirty.add(sub);
            any = true;
            break;
          }
        }
      }
    }
    if (any) this.scheduleFlush();
  }

  markPending(session: Session) {
    if (!session.closed) this.pending.add(session);
  }

  scheduleFlush() {
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    setImmediate(() => {
      this.flushScheduled = false;
      void this.runtime.lock.run(() => this.flush()).catch((e) => this.log(`update failed: ${e?.stack ?? e}`));
    });
  }

  private async execute(sub: Subscription) {
    this.unindex(sub);
    const { outcome: o, reads, journal: newJournal } = await this.runtime.execQuery(sub.udfPath, sub.args, sub.identity, { journal: sub.journal });
    const journal = JSON.stringify(newJournal ?? sub.journal);
    if (o.ok) {
      const value = JSON.stringify(o.value ?? null);
      sub.resultText = `v${value}`;
      sub.modification = { head: `{"type":"QueryUpdated","queryId":`, tail: `,"value":${value},"logLines":[],"journal":${journal}}` };
    } else {
      const data = o.data !== undefined ? `,"errorData":${JSON.stringify(o.data)}` : "";
      sub.resultText = `e${JSON.stringify(o)}`;
      sub.modification = {
        head: `{"type":"QueryFailed","queryId":`,
        tail: `,"errorMessage":${JSON.stringify(o.message)},"logLines":[],"journal":${journal}${data}}`,
      };
    }
    sub.reads = reads;
    sub.valid = true;
    // Every connection let go of it while it ran: indexing it now would keep it for nobody.
    if (sub.users.size === 0) return;
    this.index(sub);
    for (const ref of sub.users) if (ref.lastSent !== sub.resultText) this.markPending(ref.session);
  }

  /**
   * Brings every connection up to the current snapshot (runs inside the lock): re-runs
   * each invalidated live query once, however many connections share it, then sends a
   * transition only to the connections that have something new.
   */
  async flush() {
    for (const sub of this.dirty) {
      this.dirty.delete(sub);
      if (!sub.valid && sub.users.size > 0) await this.execute(sub);
    }
    const ts = this.runtime.store.ts;
    const sessions = [...this.pending];
    this.pending.clear();
    for (const session of sessions) {
      if (session.closed) continue;
      const modifications: string[] = [];
      for (const queryId of session.removed) modifications.push(`{"type":"QueryRemoved","queryId":${queryId}}`);
      session.removed = [];
      for (const ref of session.queries.values()) {
        const sub = ref.sub;
        if (!sub.valid || ref.lastSent === sub.resultText) continue;
        ref.lastSent = sub.resultText;
        modifications.push(sub.modification!.head + ref.queryId + sub.modification!.tail);
      }
      if (!modifications.length && !session.needsTransition) continue;
      const end: Version = { querySet: session.targetQuerySet, identity: session.targetIdentity, ts: ts > session.sent.ts ? ts : session.sent.ts };
      session.sendText(
        `{"type":"Transition","startVersion":${versionJson(session.sent)},"endVersion":${versionJson(end)},"modifications":[${modifications.join(",")}]}`,
      );
      session.sent = end;
      session.needsTransition = false;
      if (session.answered.length) {
        // This transition reflects every answer sent before it.
        session.unsettled.push(...session.answered);
        session.answered = [];
        this.probe(session);
      }
    }
  }
}

function versionJson(v: Version) {
  return `{"querySet":${v.querySet},"identity":${v.identity},"ts":"${encodeTs(v.ts)}"}`;
}
