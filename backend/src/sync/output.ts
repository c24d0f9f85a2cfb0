// What a connection has been sent and not yet taken. A client that stops reading must
// not make the server keep everything it is sent: past a bound the connection is
// behind; it then gets no transitions (the next one carries the newest state of each
// query, so nothing is lost by skipping) and its input waits, and one that stays
// behind is ended.
import type { WebSocket } from "ws";

const MiB = 1024 * 1024;

/** Output queued for one connection past which it is behind. */
export const MAX_QUEUED_BYTES = 8 * MiB;
export const MAX_QUEUED_FRAMES = 2048;
/** Output past which a connection is ended at once (replies already under way can pass the bound above). */
export const MAX_HELD_BYTES = 64 * MiB;
/** How long a connection may stay behind. */
export const BEHIND_LIMIT_MS = 10_000;

export class Output {
  private frames = 0;
  /** When the connection fell behind, or 0 while it keeps up. */
  private behindSince = 0;
  /** Called by the socket library once a frame was handed to the system. */
  readonly written = () => {
    this.frames--;
  };

  constructor(private readonly ws: WebSocket) {}

  queued() {
    this.frames++;
  }

  /** Whether everything sent so far was handed to the system. */
  get idle() {
    return this.frames === 0;
  }

  /** Whether the connection is behind now; notes since when. */
  behind(now = performance.now()): boolean {
    const behind = this.ws.bufferedAmount > MAX_QUEUED_BYTES || this.frames > MAX_QUEUED_FRAMES;
    if (!behind) this.behindSince = 0;
    else if (!this.behindSince) this.behindSince = now;
    return behind;
  }

  /** Why the connection must end, or null while it may go on. */
  overdue(now = performance.now()): string | null {
    if (this.ws.bufferedAmount > MAX_HELD_BYTES) return `Too far behind: over ${MAX_HELD_BYTES / MiB} MiB sent and not read.`;
    if (this.behind(now) && now - this.behindSince > BEHIND_LIMIT_MS) {
      return `Too far behind: what was sent was not read for ${BEHIND_LIMIT_MS / 1000} s.`;
    }
    return null;
  }
}
