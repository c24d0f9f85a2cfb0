// The order in which waiting queries go to the workers: one lane per signed-in user
// and one for everyone signed out, served in turn, each lane first in first out. A
// user (or a crowd of signed-out sockets) with hundreds of live queries then delays
// another user's query by one turn of theirs, not by all of them. Queries hurried (a
// sender's own, right after its commit) go before every lane.
//
// A turn takes what the user waits for, up to a page's worth of live queries: run side
// by side at one snapshot, they are all good there at once, and the user's connection
// can be shown it. Taken one per turn, each would be read at a later snapshot than the
// one before, and a user whose queries other people's writes keep touching (read marks,
// presence) could wait through many rounds for a snapshot where all of them hold.
//
// Items may trail (see Trail): lanes holding nothing else are served after the other
// lanes, until their oldest item has waited the bound; then they go first.
import type { Identity } from "./types.js";
import { epochMs } from "../clock.js";

export const SIGNED_OUT = "";
/** Most items a lane gives in one turn: more than the live queries a page holds. */
export const TURN = 16;

/** The lane of a query run as `identity`: its user's, across all of that user's sessions. */
export function laneOf(identity: Identity | null): string {
  if (!identity) return SIGNED_OUT;
  // The subject is "user|session" for the auth library's tokens: a user's sessions share a lane.
  return `${identity.issuer}|${identity.subject.split("|")[0]}`;
}

/**
 * Items that may wait behind other lanes' (a summary the user glances at, which may
 * follow what they look at by a moment). A lane holding only such items is served
 * after every other lane; one whose first item went in line `boundMs` ago or more goes
 * before them, so that under sustained load it still gets its turn.
 */
export type Trail<T> = { trailing: (item: T) => boolean; inLine: (item: T) => number; boundMs: number; now?: () => number };

type Lane<T> = { items: T[]; urgent: number };

export class FairQueue<T> {
  /** Lanes with something that does not trail, in the order they are served next (Map order). */
  private lanes = new Map<string, Lane<T>>();
  /** Lanes with only trailing items, served after `lanes` (or first, when overdue). */
  private trailing = new Map<string, Lane<T>>();
  /** Items moved ahead of every lane, in their order. */
  private first: T[] = [];
  private count = 0;
  private readonly trails: (item: T) => boolean;
  private readonly now: () => number;

  /** `hurried`: whether an item taken was ahead of every lane, and goes back there. */
  constructor(
    private readonly lane: (item: T) => string,
    private readonly hurried: (item: T) => boolean = () => false,
    private readonly trail: Trail<T> | null = null,
  ) {
    this.trails = trail?.trailing ?? (() => false);
    this.now = trail?.now ?? epochMs;
  }

  get length() {
    return this.count;
  }

  private get laneCount() {
    return this.lanes.size + this.trailing.size;
  }

  private laneAt(key: string): Lane<T> | undefined {
    return this.lanes.get(key) ?? this.trailing.get(key);
  }

  /** Where a lane waits: with the others, or with those that trail. */
  private mapOf(lane: Lane<T>) {
    return lane.urgent ? this.lanes : this.trailing;
  }

  private urgency(items: T[]) {
    let n = 0;
    for (const item of items) if (!this.trails(item)) n++;
    return n;
  }

  /** Adds `item` at the end of its lane. */
  push(item: T) {
    const key = this.lane(item);
    const urgent = this.trails(item) ? 0 : 1;
    const lane = this.laneAt(key);
    if (!lane) (urgent ? this.lanes : this.trailing).set(key, { items: [item], urgent });
    else {
      lane.items.push(item);
      if (urgent && !lane.urgent) {
        // Its rail now waits with something the user looks at: the lane joins the others, at the back.
        this.trailing.delete(key);
        this.lanes.set(key, lane);
      }
      lane.urgent += urgent;
    }
    this.count++;
  }

  /**
   * Puts items taken before back in front of their lanes, in their order, and a lane
   * that had nothing left first in the round: their turn had come. Hurried ones go in
   * front of every lane again: put back in a lane, the check of a big space's shared
   * result that hundreds of members were held for waited a whole round of every lane.
   * `aheadOfRound`: their lanes go first in the round even when they still held items.
   * A lane whose returned items change where it waits goes first in its new place.
   */
  putBack(items: T[], aheadOfRound = false) {
    const first: T[] = [];
    const back = new Map<string, T[]>();
    for (const item of items) {
      if (this.hurried(item)) first.push(item);
      else {
        const key = this.lane(item);
        const lane = back.get(key);
        if (lane) lane.push(item);
        else back.set(key, [item]);
      }
    }
    this.count += items.length;
    this.first.unshift(...first);
    const fresh = new Map<Map<string, Lane<T>>, [string, Lane<T>][]>([[this.lanes, []], [this.trailing, []]]);
    for (const [key, returned] of back) {
      const lane = this.laneAt(key);
      const urgent = this.urgency(returned);
      if (!lane) {
        const added = { items: returned, urgent };
        fresh.get(this.mapOf(added))!.push([key, added]);
        continue;
      }
      const was = this.mapOf(lane);
      lane.items.unshift(...returned);
      lane.urgent += urgent;
      const now = this.mapOf(lane);
      if (now !== was) was.delete(key);
      if (now !== was || aheadOfRound) fresh.get(now)!.push([key, lane]);
    }
    // A key met again keeps the place of its first entry: the front.
    const [urgentFresh, trailingFresh] = [fresh.get(this.lanes)!, fresh.get(this.trailing)!];
    if (urgentFresh.length) this.lanes = new Map([...urgentFresh, ...this.lanes]);
    if (trailingFresh.length) this.trailing = new Map([...trailingFresh, ...this.trailing]);
  }

  /**
   * Moves the waiting items that `hurried` accepts ahead of every lane; only those of
   * `lanes`, when given (a commit's few runs are hurried with every user's lane waiting).
   */
  hurry(hurried: (item: T) => boolean, lanes?: Iterable<string>) {
    const keys = lanes ? [...lanes] : [...this.lanes.keys(), ...this.trailing.keys()];
    for (const key of keys) {
      const lane = this.laneAt(key);
      if (!lane) continue;
      const rest = lane.items.filter((item) => !hurried(item));
      if (rest.length === lane.items.length) continue;
      this.first.push(...lane.items.filter(hurried));
      const was = this.mapOf(lane);
      lane.items = rest;
      lane.urgent = this.urgency(rest);
      if (!rest.length) was.delete(key);
      else if (this.mapOf(lane) !== was) {
        was.delete(key);
        this.trailing.set(key, lane);
      }
    }
  }

  /**
   * Takes about `n` items, in turns: those hurried first, then trailing lanes overdue,
   * then a turn of each other lane in turn (a lane served goes to the back), then of
   * each trailing lane. The last turn taken may run past `n`, by less than a turn: a
   * user's turn is never cut. Lanes that `preferred` accepts give a turn first among
   * those of their kind, in their order; the round then goes on as usual, never held back.
   */
  takeTurns(n: number, preferred?: (lane: string) => boolean): T[][] {
    const turns: T[][] = [];
    let room = n;
    const hurried = this.first.splice(0, room);
    if (hurried.length) turns.push(hurried);
    room -= hurried.length;
    this.count -= hurried.length;
    if (room > 0 && this.trail && this.trailing.size) room = this.takeOverdue(turns, room, this.trail);
    for (const lanes of [this.lanes, this.trailing]) {
      if (preferred && this.laneCount > 1 && room > 0) room = this.takePreferred(lanes, turns, room, preferred);
      while (room > 0 && lanes.size) {
        const [key, lane] = lanes.entries().next().value as [string, Lane<T>];
        room -= this.serve(key, lane, turns);
      }
    }
    return turns;
  }

  /**
   * A turn of `lane`, added to `turns`; the lane goes to the back of where it now
   * waits. How many it took. The turn is whole even past the room left: cut there, the
   * user's last queries went to the back of the round, and their connection waited for
   * the whole wave to see a message whose page had run at its start.
   */
  private serve(key: string, lane: Lane<T>, turns: T[][]): number {
    const turn = lane.items.splice(0, TURN);
    turns.push(turn);
    this.count -= turn.length;
    this.mapOf(lane).delete(key);
    if (lane.urgent) lane.urgent -= this.urgency(turn);
    if (lane.items.length) this.mapOf(lane).set(key, lane);
    return turn.length;
  }

  /** A turn of each trailing lane whose first item waited the bound or more, oldest first in the round; the room left. */
  private takeOverdue(turns: T[][], room: number, trail: Trail<T>): number {
    const due = this.now() - trail.boundMs;
    let left = this.trailing.size;
    for (const [key, lane] of this.trailing) {
      if (room <= 0 || left-- <= 0) break;
      if (trail.inLine(lane.items[0]) <= due) room -= this.serve(key, lane, turns);
    }
    return room;
  }

  /**
   * One turn of each lane of `lanes` that `preferred` accepts, in their order; the room
   * left. One only: a preferred lane that waits for more (a crowd's) then takes its next
   * turns in the round with the others, and delays them by one turn of its own as before.
   */
  private takePreferred(lanes: Map<string, Lane<T>>, turns: T[][], room: number, preferred: (lane: string) => boolean): number {
    // Lanes served go to the back: the walk stops before it meets them again.
    let left = lanes.size;
    for (const [key, lane] of lanes) {
      if (room <= 0 || left-- <= 0) break;
      if (preferred(key)) room -= this.serve(key, lane, turns);
    }
    return room;
  }

  take(n: number): T[] {
    return this.takeTurns(n).flat();
  }

  /** Takes everything. */
  drain(): T[] {
    return this.take(this.count);
  }
}
