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
  /** Requests answered successfully on this socket, not yet followed by a transition. */
  private answered: number[] = [];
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

  answer(requestId: number) {
    this.answered.push(requestId);
    if (this.answered.length + this.unsettled.length > MAX_UNSETTLED) this.unsettled.shift();
  }

  /** A transition went out: it reflects every answer sent before it. */
  transitionSent() {
    if (!this.answered.length) return;
    this.unsettled.push(...this.answered);
    this.answered = [];
    this.sendProbe();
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
