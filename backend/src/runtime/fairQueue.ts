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
import type { Identity } from "./types.js";

export const SIGNED_OUT = "";
/** Most items a lane gives in one turn: more than the live queries a page holds. */
export const TURN = 16;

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

  /** `hurried`: whether an item taken was ahead of every lane, and goes back there. */
  constructor(
    private readonly lane: (item: T) => string,
    private readonly hurried: (item: T) => boolean = () => false,
  ) {}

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

  /**
   * Puts items taken before back in front of their lanes, in their order, and a lane
   * that had nothing left first in the round: their turn had come. Hurried ones go in
   * front of every lane again: put back in a lane, the check of a big space's shared
   * result that hundreds of members were held for waited a whole round of every lane.
   * `aheadOfRound`: their lanes go first in the round even when they still held items.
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
    const fresh: [string, T[]][] = [];
    for (const [key, returned] of back) {
      const lane = this.lanes.get(key);
      if (lane) lane.unshift(...returned);
      if (!lane || aheadOfRound) fresh.push([key, lane ?? returned]);
    }
    // A key met again keeps the place of its first entry: the front.
    if (fresh.length) this.lanes = new Map([...fresh, ...this.lanes]);
  }

  /**
   * Moves the waiting items that `hurried` accepts ahead of every lane; only those of
   * `lanes`, when given (a commit's few runs are hurried with every user's lane waiting).
   */
  hurry(hurried: (item: T) => boolean, lanes?: Iterable<string>) {
    const keys = lanes ? [...lanes] : [...this.lanes.keys()];
    for (const key of keys) {
      const lane = this.lanes.get(key);
      if (!lane) continue;
      const rest = lane.filter((item) => !hurried(item));
      if (rest.length === lane.length) continue;
      this.first.push(...lane.filter(hurried));
      if (rest.length) this.lanes.set(key, rest);
      else this.lanes.delete(key);
    }
  }

  /**
   * Takes about `n` items, in turns: those hurried first, then a turn of each lane in
   * turn (a lane served goes to the back). The last turn taken may run past `n`, by less
   * than a turn: a user's turn is never cut. Lanes that `preferred` accepts give a turn
   * first, in their order; the round then goes on as usual, never held back.
   */
  takeTurns(n: number, preferred?: (lane: string) => boolean): T[][] {
    const turns: T[][] = [];
    let room = n;
    const hurried = this.first.splice(0, room);
    if (hurried.length) turns.push(hurried);
    room -= hurried.length;
    this.count -= hurried.length;
    if (preferred && this.lanes.size > 1 && room > 0) room = this.takePreferred(turns, room, preferred);
    if (this.lanes.size === 1 && room > 0) {
      // One lane: in order, as a plain line, in whole turns.
      const [key, lane] = this.lanes.entries().next().value as [string, T[]];
      const taken = Math.min(Math.ceil(room / TURN) * TURN, lane.length);
      for (let at = 0; at < taken; at += TURN) turns.push(lane.slice(at, Math.min(at + TURN, taken)));
      lane.splice(0, taken);
      this.count -= taken;
      if (!lane.length) this.lanes.delete(key);
      return turns;
    }
    while (room > 0 && this.count > 0) {
      const [key, lane] = this.lanes.entries().next().value as [string, T[]];
      room -= this.serve(key, lane, turns);
    }
    return turns;
  }

  /**
   * A turn of `lane`, added to `turns`; the lane goes to the back. How many it took. The
   * turn is whole even past the room left: cut there, the user's last queries went to the
   * back of the round, and their connection waited for the whole wave to see a message
   * whose page had run at its start.
   */
  private serve(key: string, lane: T[], turns: T[][]): number {
    const turn = lane.splice(0, TURN);
    turns.push(turn);
    this.count -= turn.length;
    this.lanes.delete(key);
    if (lane.length) this.lanes.set(key, lane);
    return turn.length;
  }

  /**
   * One turn of each lane `preferred` accepts, in their order; the room left. One only:
   * a preferred lane that waits for more (a crowd's) then takes its next turns in the
   * round with the others, and delays them by one turn of its own as before.
   */
  private takePreferred(turns: T[][], room: number, preferred: (lane: string) => boolean): number {
    // Lanes served go to the back: the walk stops before it meets them again.
    let left = this.lanes.size;
    for (const [key, lane] of this.lanes) {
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
