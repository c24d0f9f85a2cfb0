// Runs scheduled functions when they fall due, from the jobs stored in the
// `_scheduled_functions` system table, so that a restart picks up where it left off.
import type { Runtime } from "./runtime.js";
import type { Doc, Write } from "./storage.js";
import { docFromJson } from "./reader.js";
import { finishJob, isPending } from "./runtime/jobs.js";
import type { JSONValue } from "./runtime/types.js";
import type { Value } from "convex/values";
import { encodeKey, prefixEnd } from "./keys.js";
import { realNow } from "./clock.js";

export const SCHEDULER_INDEX = { indexDescriptor: "by_state", fields: ["state.kind", "scheduledTime"] };
const IX = "_scheduled_functions.by_state";

export class Scheduler {
  private timer: NodeJS.Timeout | null = null;
  private running = false;
  private stopped = false;
  private inFlight = new Set<Promise<void>>();

  constructor(
    private runtime: Runtime,
    private log: (line: string) => void,
  ) {}

  async start() {
    // Actions cut short by a crash or a kill are not retried: they may have had effects.
    const store = this.runtime.store;
    const prefix = encodeKey(["inProgress"]);
    await this.runtime.systemWrite(() => {
      for (const row of store.scan(IX, prefix, prefixEnd(prefix), false, 10_000)) {
        const job = docFromJson(row.json);
        store.replace("_scheduled_functions", job, {
          ...job,
          state: { kind: "failed", error: "The backend stopped while this function was running." },
          completedTime: realNow(),
        });
      }
    });
    this.wake();
  }

  async stop() {
    this.stopped = true;
    if (this.timer) clearTimeout(this.timer);
    await Promise.allSettled([...this.inFlight]);
  }

  onCommit(writes: Write[]) {
    if (writes.some((w) => w.table === "_scheduled_functions")) setImmediate(() => this.wake());
  }

  private nextDue(): number | null {
    const prefix = encodeKey(["pending"]);
    const [row] = this.runtime.store.scan(IX, prefix, prefixEnd(prefix), false, 1);
    return row ? Number(docFromJson(row.json).scheduledTime) : null;
  }

  private wake() {
    if (this.stopped) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const due = this.nextDue();
    if (due === null) return;
    const wait = Math.min(Math.max(0, due - realNow()), 2 ** 31 - 1);
    this.timer = setTimeout(() => void this.runDue(), wait);
  }

  private async runDue() {
    if (this.running || this.stopped) return;
    this.running = true;
    try {
      const store = this.runtime.store;
      const lo = encodeKey(["pending"]);
      const hi = Buffer.concat([lo, encodeKey([realNow()]), Buffer.from([0xff])]);
      const due = store.scan(IX, lo, hi, false, 100).map((r) => docFromJson(r.json)._id);
      // A job runs only once its scheduling is on disk: an action's effects may reach outside.
      await store.durable(store.ts);
      for (const id of due) {
        const job = store.get(id);
        if (!job || !isPending(job)) continue;
        const task = this.runJob(job);
        this.inFlight.add(task);
        void task.finally(() => this.inFlight.delete(task));
        await task;
      }
    } finally {
      this.running = false;
      this.wake();
    }
  }

  private finish(id: string, state: Record<string, Value>) {
    finishJob(this.runtime.store, id, state);
  }

  private async runJob(job: Doc) {
    const name = typeof job.name === "string" ? job.name : "";
    // The arguments it was scheduled with, stored as the JSON the caller sent.
    const args = (Array.isArray(job.args) ? (job.args[0] as JSONValue | undefined) : undefined) ?? {};
    const found = this.runtime.functions.lookup(name);
    if (found?.fn.isMutation) {
      const out = await this.runtime.runMutation(name, args, null, {
        allowInternal: true,
        // Marked done in the mutation's own commit, wherever that runs.
        completesJob: job._id,
      });
      if (!out.ok) {
        this.log(`scheduled ${name} failed`);
        await this.runtime.systemWrite(() => this.finish(job._id, { kind: "failed", error: out.message }));
      }
      return;
    }
    if (found?.fn.isAction) {
      await this.runtime.systemWrite(() => this.finish(job._id, { kind: "inProgress" }));
      const out = await this.runtime.runAction(name, args, null, true);
      await this.runtime.systemWrite(() => this.finish(job._id, out.ok ? { kind: "success" } : { kind: "failed", error: out.message }));
      return;
    }
    await this.runtime.systemWrite(() => this.finish(job._id, { kind: "failed", error: `Could not find function for '${name}'.` }));
  }
}
