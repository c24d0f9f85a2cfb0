// Frames cut from a few large slabs instead of each being a buffer of its own. A wave
// writes a page-sized frame to every member; allocated one by one, those are hundreds
// of large buffers per message, which the garbage collector is asked to sweep again and
// again. A slab is used again once every frame cut from it was written; the slabs held
// by frames still waiting on slow sockets are bounded: past the bound, frames are
// allocated on their own as before.

const MiB = 1024 * 1024;

type Slab = { bytes: Buffer; pending: number; current: boolean };

export type ArenaLimits = { slabBytes: number; maxSlabs: number; keepFree: number };

const LIMITS: ArenaLimits = { slabBytes: 2 * MiB, maxSlabs: 16, keepFree: 4 };

/** A frame's bytes, and what to call once the socket no longer needs them. */
export type Frame = { bytes: Buffer; done: (() => void) | null };

export class FrameArena {
  private slab: Slab | null = null;
  private used = 0;
  private free: Slab[] = [];
  /** Slabs in use: the current one and those still holding unwritten frames. */
  private live = 0;

  constructor(private readonly limits: ArenaLimits = LIMITS) {}

  /** `size` bytes for a frame: from a slab when one has room or may be made, else a buffer of its own. */
  take(size: number): Frame {
    const slab = size <= this.limits.slabBytes / 4 ? this.room(size) : null;
    if (!slab) return { bytes: Buffer.allocUnsafe(size), done: null };
    const bytes = slab.bytes.subarray(this.used, this.used + size);
    this.used += size;
    slab.pending++;
    return { bytes, done: () => this.release(slab) };
  }

  /** Slabs in use and kept free, for checking the bound. */
  stats() {
    return { live: this.live, free: this.free.length };
  }

  private room(size: number): Slab | null {
    if (this.slab && this.used + size <= this.slab.bytes.length) return this.slab;
    if (this.slab) this.retire(this.slab);
    this.slab = null;
    const next = this.free.pop() ?? (this.live < this.limits.maxSlabs ? { bytes: Buffer.allocUnsafeSlow(this.limits.slabBytes), pending: 0, current: false } : null);
    if (!next) return null;
    this.live++;
    next.current = true;
    this.slab = next;
    this.used = 0;
    return next;
  }

  private retire(slab: Slab) {
    slab.current = false;
    if (slab.pending === 0) this.recycle(slab);
  }

  private release(slab: Slab) {
    slab.pending--;
    if (slab.pending === 0 && !slab.current) this.recycle(slab);
  }

  private recycle(slab: Slab) {
    this.live--;
    if (this.free.length < this.limits.keepFree) {
      // Counted as live again when taken.
      this.free.push(slab);
    }
  }
}
