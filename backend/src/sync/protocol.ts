// What each client message does: query-set changes, authentication, mutations and
// actions, each checked for shape before it touches anything.
import type { Runtime, Identity, JSONValue } from "../runtime.js";
import { AuthError, type TokenVerifier } from "../auth.js";
import type { LiveQueries } from "./liveQueries.js";
import { ProtocolError, QueryRef, type Session } from "./session.js";
import { functionResponse } from "./wire.js";
import { timeline } from "../timeline.js";
import { cut, preview } from "../input/echo.js";
import { isClientMessage, type ClientMessage } from "../input/messageCheck.js";
import { MAX_QUERIES_PER_CONNECTION, MAX_SIGNED_OUT_QUERIES } from "../input/limits.js";

export type ProtocolOptions = {
  runtime: Runtime;
  verifier: () => TokenVerifier;
  live: LiveQueries<QueryRef>;
  /** Asks for a flush soon: query sets or identities changed. */
  scheduleFlush: () => void;
  drop: (session: Session) => void;
  /** Live queries held by connections that are not signed in. */
  signedOutQueries: () => number;
  log: (line: string) => void;
};

function singleArgs(m: ClientMessage): JSONValue {
  if (!Array.isArray(m.args) || m.args.length !== 1) throw new ProtocolError("Function arguments must be a one-element array.");
  return m.args[0];
}

export class Protocol {
  constructor(private readonly o: ProtocolOptions) {}

  /** Handles one parsed message that `refusal` (input/messageCheck.ts) passed. */
  handle(session: Session, m: ClientMessage) {
    switch (m.type) {
      case "Connect":
        session.enqueue(() => this.connect(session, m));
        return;
      case "ModifyQuerySet":
        session.enqueue(() => this.modifyQuerySet(session, m));
        return;
      case "Authenticate":
        session.enqueue(() => this.authenticate(session, m));
        return;
      case "Mutation":
        session.enqueue(() => this.mutation(session, m));
        return;
      case "Action":
        // Actions run side by side, a few at once; they do not hold up the connection's other messages.
        session.enqueue(async () => {
          await session.actionSlot();
          void this.action(session, m).finally(() => session.actionDone());
        });
        return;
      case "Event":
        return;
      default:
        session.fatal(`Unknown message type: ${cut(m.type, 40)}`);
    }
  }

  private connect(session: Session, m: ClientMessage) {
    // A UUID: refused before it gets here otherwise.
    if (typeof m.sessionId !== "string") return;
    if (m.sessionId !== session.sessionId) session.delivery.reset();
    session.sessionId = m.sessionId;
  }

  private modifyQuerySet(session: Session, m: ClientMessage) {
    // Queued before the socket closed: subscribing now would keep the queries alive for nobody.
    if (session.closed) return;
    if (m.baseVersion !== session.targetQuerySet || typeof m.newVersion !== "number" || !Array.isArray(m.modifications)) {
      throw new ProtocolError(`Invalid query set modification: base version ${preview(m.baseVersion)}, expected ${session.targetQuerySet}.`);
    }
    // Counted before any query is added, so that a refused change costs nothing.
    const modifications = m.modifications.map((mod) => (isClientMessage(mod) ? mod : null));
    let after = session.queries.size;
    for (const mod of modifications) after += mod?.type === "Add" ? 1 : mod?.type === "Remove" ? -1 : 0;
    if (after > MAX_QUERIES_PER_CONNECTION) {
      throw new ProtocolError(`Too many queries on one connection: the limit is ${MAX_QUERIES_PER_CONNECTION}.`);
    }
    // Anyone can open connections without an account: together they hold a bounded number.
    if (!session.identity && after > session.queries.size && this.o.signedOutQueries() + after - session.queries.size > MAX_SIGNED_OUT_QUERIES) {
      throw new ProtocolError(`Too many live queries on connections that are not signed in: the limit is ${MAX_SIGNED_OUT_QUERIES} in all. Sign in, or try again later.`);
    }
    for (const mod of modifications) {
      if (mod?.type === "Add") {
        const queryId = mod.queryId;
        if (typeof queryId !== "number" || typeof mod.udfPath !== "string") throw new ProtocolError("Malformed query addition.");
        if (session.queries.has(queryId)) throw new ProtocolError(`Query ${queryId} is already in the query set.`);
        const ref = new QueryRef(session, queryId);
        ref.sub = this.o.live.subscribe(ref, mod.udfPath, singleArgs(mod), session.identity, typeof mod.journal === "string" ? mod.journal : null);
        timeline?.event("holds", { s: timeline.id(session), k: timeline.id(ref.sub), f: mod.udfPath, args: ref.sub.args });
        session.queries.set(queryId, ref);
        session.removed = session.removed.filter((id) => id !== queryId);
      } else if (mod?.type === "Remove") {
        const queryId = mod.queryId;
        const ref = typeof queryId === "number" ? session.queries.get(queryId) : undefined;
        if (typeof queryId !== "number" || !ref) throw new ProtocolError(`Query ${preview(queryId)} is not in the query set.`);
        this.o.live.release(ref, ref.sub);
        session.queries.delete(queryId);
        session.removed.push(queryId);
      } else {
        throw new ProtocolError("Unknown query set modification.");
      }
    }
    session.targetQuerySet = m.newVersion;
    session.wantTransition();
    this.o.scheduleFlush();
  }

  private async authenticate(session: Session, m: ClientMessage) {
    if (session.closed) return;
    if (m.baseVersion !== session.targetIdentity) {
      throw new ProtocolError(`Invalid authentication: base version ${preview(m.baseVersion)}, expected ${session.targetIdentity}.`);
    }
    let identity: Identity | null = null;
    if (m.tokenType === "User") {
      try {
        if (typeof m.value !== "string") throw new AuthError("No token given.");
        identity = await this.o.verifier().verify(m.value);
      } catch (e) {
        // Never fall back to an anonymous identity: the client must re-authenticate on a new connection.
        const error = e instanceof AuthError ? e.message : "Could not verify the token.";
        this.o.log(`authentication refused: ${error}`);
        session.send({ type: "AuthError", error, baseVersion: m.baseVersion, authUpdateAttempted: true });
        session.ws.close(1000, "authentication failed");
        this.o.drop(session);
        return;
      }
    } else if (m.tokenType !== "None") {
      throw new ProtocolError(`Unsupported token type: ${preview(m.tokenType, 20)}`);
    }
    if (session.closed) return;
    session.identity = identity;
    session.targetIdentity = m.baseVersion + 1;
    // Joined before leaving: a new token for the same user keeps its live queries
    // (and everyone else's sharing them) instead of running them all again.
    for (const ref of session.queries.values()) {
      const old = ref.sub;
      ref.sub = this.o.live.subscribe(ref, old.udfPath, old.args, identity, old.journal);
      timeline?.event("holds", { s: timeline.id(session), k: timeline.id(ref.sub), f: old.udfPath, args: ref.sub.args });
      if (ref.sub !== old) this.o.live.release(ref, old);
    }
    session.wantTransition();
    this.o.scheduleFlush();
  }

  private async mutation(session: Session, m: ClientMessage) {
    const requestId = m.requestId;
    if (typeof requestId !== "number" || typeof m.udfPath !== "string") throw new ProtocolError("Malformed mutation.");
    const args = singleArgs(m);
    const sessionId = session.sessionId;
    if (sessionId && session.delivery.firstMutation()) {
      // A new socket starts with the client's unsettled mutations in request order:
      // it will never send an older one again.
      this.o.runtime.resends.resendsFrom(sessionId, requestId);
    }
    await this.o.runtime.runMutation(m.udfPath, args, session.identity, {
      dedup: sessionId ? { session: sessionId, request: requestId } : undefined,
      // The client shows its change once its own queries have it: those run first,
      // from the commit on, while the disk catches up.
      committed: () => this.o.live.hurry([...session.queries.values()].map((ref) => ref.sub)),
      // Answered as soon as the commit is durable, and before the flush that follows it
      // sends the transition the client waits for.
      reply: (outcome) => {
        session.send(functionResponse("MutationResponse", requestId, outcome));
        if (!outcome.ok) return;
        if (sessionId === session.sessionId && !session.closed) session.delivery.answer(requestId, outcome.ts);
        session.owe(outcome.ts);
      },
    });
  }

  private async action(session: Session, m: ClientMessage) {
    try {
      if (typeof m.requestId !== "number" || typeof m.udfPath !== "string") throw new ProtocolError("Malformed action.");
      const outcome = await this.o.runtime.runAction(m.udfPath, singleArgs(m), session.identity, false, session.source);
      session.send(functionResponse("ActionResponse", m.requestId, outcome));
    } catch (e) {
      session.fatal(e instanceof ProtocolError ? e.message : "Internal error while running an action.");
    }
  }
}
