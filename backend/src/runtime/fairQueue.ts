// The order in which waiting queries go to the workers: one lane per signed-in user
// and one for everyone signed out, served in turn, each lane first in first out. A
// user (or a crowd of signed-out sockets) with hundreds of live queries then delays
// another user's query by one query of theirs per turn, not by all of them. Queries
// hurried (a sender's own, right after its commit) go before every lane.
import type { Identity } from "./types.js";

const SIGNED_OUT = "";

/** The lane of a query run as `identity`: its user's, across all of that user's sessions. */
export function laneOf(identity: Identity | null): string {
  if (!identity) return SIGNED_OUT;
  // The subject is "user|session" for the auth library's tokens: a user's sessions share a lane.
  return `${identity.issuer}|${identity.subject.split("|")[0]}`;
}

export class FairQueue<T> {
  /** Lanes with something waiting, in the order they are served next (Map order). */
  private lanes = new Map<string, T[]>();
  /** Items moved ahead of every lane, in their order. */
  private first: T[] = [];
  private count = 0;

  constructor(private readonly lane: (item: T) => string) {}

  get length() {
    return this.count;
  }

  /** Adds `item` at the end of its lane. */
  push(item: T) {
    const key = this.lane(item);
    const lane = this.lanes.get(key);
    if (lane) lane.push(item);
    else this.lanes.set(key, [item]);
    this.count++;
  }

  /** Puts items taken before back in front of their lanes, in their order. */
  putBack(items: T[]) {
    for (let i = items.length - 1; i >= 0; i--) {
      const key = this.lane(items[i]);
      const lane = this.lanes.get(key);
      if (lane) lane.unshift(items[i]);
      else this.lanes.set(key, [items[i]]);
      this.count++;
    }
  }

  /** Moves the waiting items that `hurried` accepts ahead of every lane. */
  hurry(hurried: (item: T) => boolean) {
    for (const [key, lane] of this.lanes) {
      const rest = lane.filter((item) => !hurried(item));
      if (rest.length === lane.length) continue;
      this.first.push(...lane.filter(hurried));
      if (rest.length) this.lanes.set(key, rest);
      else this.lanes.delete(key);
    }
  }

  /** Takes up to `n` items: those hurried first, then one from each lane in turn; a lane served goes to the back. */
  take(n: number): T[] {
    const out = this.first.splice(0, n);
    this.count -= out.length;
    return out.length === n ? out : out.concat(this.fromLanes(n - out.length));
  }

  private fromLanes(n: number): T[] {
    if (this.lanes.size === 1) {
      // One lane: in order, as a plain line.
      const [key, lane] = this.lanes.entries().next().value as [string, T[]];
      const out = lane.splice(0, n);
      this.count -= out.length;
      if (!lane.length) this.lanes.delete(key);
      return out;
    }
    const out: T[] = [];
    while (out.length < n && this.count > 0) {
      const [key, lane] = this.lanes.entries().next().value as [string, T[]];
      out.push(lane.shift()!);
      this.count--;
      this.lanes.delete(key);
      if (lane.length) this.lanes.set(key, lane);
    }
    return out;
  }

  /** Takes everything. */
  drain(): T[] {
    return this.take(this.count);
  }
}
