// When each step of bringing connections up to date happened, to find where a
// message's time goes. Off unless KIVO_TIMELINE names a file: then each event is one
// JSON line there, timed on a clock every process of the machine reads alike. Off, a
// caller pays one null check.
import { appendFileSync } from "node:fs";
import { isMainThread } from "node:worker_threads";
import { PerformanceObserver } from "node:perf_hooks";
import { epochMs } from "./clock.js";

const FLUSH_MS = 250;
/** A timer this much late tells that the thread ran code without a break meanwhile. */
const STALL_MS = 15;
const TICK_MS = 5;

export class Timeline {
  private lines: string[] = [];
  private ids = new WeakMap<object, number>();
  private next = 0;

  constructor(private readonly file: string) {
    setInterval(() => this.flush(), FLUSH_MS).unref();
    process.on("exit", () => this.flush());
    if (isMainThread) this.watch();
  }

  /** The writer's thread's stretches without a break, and the collector's pauses, to set beside a slow message. */
  private watch() {
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      if (now - last > STALL_MS) this.lines.push(JSON.stringify({ e: "stall", at: performance.timeOrigin + last, ms: now - last }));
      last = now;
    }, TICK_MS).unref();
    new PerformanceObserver((list) => {
      for (const x of list.getEntries()) {
        const kind = (x as PerformanceEntry & { detail?: { kind?: number } }).detail?.kind;
        this.lines.push(JSON.stringify({ e: "gc", at: performance.timeOrigin + x.startTime, ms: x.duration, kind }));
      }
    }).observe({ entryTypes: ["gc"] });
  }

  /** A stretch of work from `began` (performance.now()) to now, when it took at least `atLeastMs`. */
  span(kind: string, began: number, fields: Record<string, unknown> = {}, atLeastMs = 1) {
    const ms = performance.now() - began;
    if (ms >= atLeastMs) this.event(kind, { start: performance.timeOrigin + began, ms, ...fields });
  }

  /** Milliseconds since the epoch, to a fraction. */
  now() {
    return epochMs();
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
