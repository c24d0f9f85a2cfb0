// Proof that a connection received its mutation answers: answers followed by a
// transition are covered by a socket-level ping, which the client's socket answers
// only after reading every frame before it; its pong settles them for the resend log.

/** Answers per connection awaiting proof of delivery; beyond this the oldest are left to the record's retention. */
const MAX_UNSETTLED = 4096;

let probes = 0;

export type PingSocket = { open(): boolean; ping(token: string): void };

export class Delivery {
  /** Whether a mutation came on this socket yet: the first shows what the client still resends. */
  private sawMutation = false;
  /** Requests answered successfully on this socket, with their commits, not yet followed by a transition that shows them. */
  private answered: { request: number; ts: bigint }[] = [];
  /** Requests answered and followed by a transition, not yet proven received. */
  private unsettled: number[] = [];
  /** The ping in flight and the requests its pong proves. */
  private probe: { token: string; requests: number[] } | null = null;

  constructor(private readonly socket: PingSocket) {}

  /** A new client session on this socket: nothing of the old one is owed. */
  reset() {
    this.sawMutation = false;
    this.answered = [];
    this.unsettled = [];
    this.probe = null;
  }

  /** True for the socket's first mutation only. */
  firstMutation(): boolean {
    if (this.sawMutation) return false;
    this.sawMutation = true;
    return true;
  }

  answer(requestId: number, ts: bigint) {
    this.answered.push({ request: requestId, ts });
    if (this.answered.length + this.unsettled.length > MAX_UNSETTLED) this.unsettled.shift();
  }

  /** A transition at `ts` went out: it reflects every answer sent before it whose commit it includes. */
  transitionSent(ts: bigint) {
    if (!this.answered.length) return;
    const shown = this.answered.filter((a) => a.ts <= ts);
    if (!shown.length) return;
    this.answered = this.answered.filter((a) => a.ts > ts);
    this.unsettled.push(...shown.map((a) => a.request));
    this.sendProbe();
  }

  /** The newest commit among answers not yet shown by a transition (0 when none). */
  get owedTs(): bigint {
    let ts = 0n;
    for (const a of this.answered) if (a.ts > ts) ts = a.ts;
    return ts;
  }

  /** A pong arrived: `settled` gets the requests it proves received. */
  pong(data: Buffer, settled: (requests: number[]) => void) {
    const probe = this.probe;
    if (!probe || data.toString() !== probe.token) return;
    this.probe = null;
    settled(probe.requests);
    this.sendProbe();
  }

  /** Pings after what was already sent, unless a ping is in flight. */
  private sendProbe() {
    if (this.probe || !this.unsettled.length || !this.socket.open()) return;
    const token = `r${++probes}`;
    this.probe = { token, requests: this.unsettled };
    this.unsettled = [];
    this.socket.ping(token);
  }
}
