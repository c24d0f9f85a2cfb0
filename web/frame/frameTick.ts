import { flushSync } from "react-dom";
import type { ConvexReactClient } from "convex/react";

// What changes in bursts (answers of the backend, boxes opening) reaches React at
// most once a frame, all of it together, just before that frame is drawn: a burst
// of updates then costs one render a frame instead of one per update, and what
// arrived shows in the frame it arrived for.

/** Runs once on the next frame, or after 100 ms where no frame comes (a hidden page). */
export function onNextFrame(run: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    run();
  };
  const timer = setTimeout(once, 100);
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(once);
}

const queued = new Set<() => void>();
let armed = false;

function runQueued() {
  armed = false;
  const runs = [...queued];
  queued.clear();
  const failures: unknown[] = [];
  // One render for all of them, before the frame is drawn (an update made in a frame
  // callback would otherwise wait for a task after it).
  flushSync(() => {
    for (const run of runs) {
      try {
        run();
      } catch (err) {
        failures.push(err); // the others still get their update
      }
    }
  });
  if (failures.length > 0) throw failures[0];
}

/** Runs `run` with the others queued for the next frame, in one render; queued twice, it runs once. */
export function inNextFrame(run: () => void): void {
  queued.add(run);
  if (armed) return;
  armed = true;
  onNextFrame(runQueued);
}

const arrivals = new Set<() => void>();

/**
 * Calls `look` whenever answers of the backend arrive, as soon as the client has
 * parsed them and before the frame that shows them: work they will need (opening
 * a new message's box) can start then instead of after that frame's render.
 */
export function onArrival(look: () => void): () => void {
  arrivals.add(look);
  return () => arrivals.delete(look);
}

function tellArrivals() {
  for (const look of [...arrivals]) {
    try {
      look();
    } catch {
      // A look ahead is only a head start: the render still does the work.
    }
  }
}

type Transitions = {
  transition(queryTokens: string[]): void;
  mutation(...args: unknown[]): Promise<unknown>;
};

/**
 * Lets the client tell its subscribers of new answers at most once a frame, just
 * before it is drawn: a burst of transitions (someone sending fast, a busy company)
 * renders once a frame, and a send's own pending row still shows in the next frame.
 * A mutation's optimistic update is told at once, inside the user's own event, as
 * the library would: what a click changes shows with that click.
 */
export function tellByFrame(client: ConvexReactClient): ConvexReactClient {
  const inner = client as unknown as Transitions;
  const tell = inner.transition.bind(client);
  const mutate = inner.mutation.bind(client);
  const waiting = new Set<string>();
  let starting = 0;
  const flush = () => {
    if (waiting.size === 0) return;
    const tokens = [...waiting];
    waiting.clear();
    tell(tokens);
  };
  inner.transition = (tokens) => {
    for (const token of tokens) waiting.add(token);
    tellArrivals();
    // Earlier answers still waiting go with it, so subscribers hear them in order.
    if (starting > 0) flush();
    else inNextFrame(flush);
  };
  // The library applies the optimistic update before the call's first wait.
  inner.mutation = (...args) => {
    starting++;
    try {
      return mutate(...args);
    } finally {
      starting--;
    }
  };
  return client;
}
