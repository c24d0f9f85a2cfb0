// Scheduling and cancelling functions from a running one: a `_scheduled_functions`
// document the scheduler picks up when its time comes.
import type { Store, Doc } from "../storage.js";
import type { Functions } from "../functions.js";
import { functionName } from "./invoke.js";
import type { Exec } from "./exec.js";
import type { SystemWrites } from "./writes.js";
import type { JsonObject } from "./types.js";
import { isFields } from "../keys.js";
import { realNow } from "../clock.js";
import type { Value } from "convex/values";

/** Whether a `_scheduled_functions` document waits for its time. */
export function isPending(job: Doc): boolean {
  return isFields(job.state) && job.state.kind === "pending";
}

/** Records how a job ended (or that it started); inside a write transaction. */
export function finishJob(store: Store, id: string, state: Record<string, Value>) {
  const job = store.get(id);
  if (job) store.replace("_scheduled_functions", job, { ...job, state, completedTime: realNow() });
}

export class Jobs {
  constructor(
    private readonly store: Store,
    private readonly functions: Functions,
    private readonly writes: SystemWrites,
  ) {}

  /** Records a job for `args.name` at `args.ts` (seconds); returns its id. */
  schedule(exec: Exec, args: JsonObject): Promise<string> {
    const name = functionName(args);
    const found = this.functions.lookup(name);
    if (!found || !(found.fn.isMutation || found.fn.isAction)) throw new Error(`Could not find function for '${name}' to schedule.`);
    return this.writes.from(exec, () =>
      this.store.insert("_scheduled_functions", {
        name: found.path,
        args: [args.args],
        scheduledTime: Math.max(0, Number(args.ts) * 1000),
        state: { kind: "pending" },
      })._id,
    );
  }

  /** Cancels a job that has not started; anything else is left as it is. */
  cancel(exec: Exec, id: string): Promise<void> {
    return this.writes.from(exec, () => {
      const job = this.store.get(id);
      if (job && isPending(job)) {
        this.store.replace("_scheduled_functions", job, { ...job, state: { kind: "canceled" } });
      }
    });
  }
}
