// When each step of bringing connections up to date happened, to find where a
// message's time goes. Off unless KIVO_TIMELINE names a file: then each event is one
// JSON line there, timed on a clock every process of the machine reads alike. Off, a
// caller pays one null check.
import { appendFileSync } from "node:fs";

const FLUSH_MS = 250;

export class Timeline {
  private lines: string[] = [];
  private ids = new WeakMap<object, number>();
  private next = 0;

  constructor(private readonly file: string) {
    setInterval(() => this.flush(), FLUSH_MS).unref();
    process.on("exit", () => this.flush());
  }

  /** Milliseconds since the epoch, to a fraction. */
  now() {
    return performance.timeOrigin + performance.now();
  }

  /** A small number naming `thing` (a live query, a connection) in the file. */
  id(thing: object): number {
    let id = this.ids.get(thing);
    if (id === undefined) this.ids.set(thing, (id = ++this.next));
    return id;
  }

  event(kind: string, fields: Record<string, unknown>) {
    this.lines.push(JSON.stringify({ e: kind, at: this.now(), ...fields }, (_, v: unknown) => (typeof v === "bigint" ? String(v) : v)));
  }

  flush() {
    if (!this.lines.length) return;
    appendFileSync(this.file, this.lines.join("\n") + "\n");
    this.lines = [];
  }
}

export const timeline: Timeline | null = process.env.KIVO_TIMELINE ? new Timeline(process.env.KIVO_TIMELINE) : null;
