// The backend process as Linux sees it: CPU time per kind of thread and resident memory.
import { readdirSync, readFileSync } from "node:fs";

/**
 * Clock ticks (hundredths of a second) used so far, summed per thread kind: the main
 * thread, the query workers (their ids from the health check), and the rest (the frame
 * screening worker, the collector's and the I/O pool's threads), which Node names alike.
 */
export function threadCpu(pid, queryThreads) {
  const queries = new Set(queryThreads);
  const kindOf = (tid) => (tid === pid ? "main" : queries.has(tid) ? "query workers" : "other threads");
  const out = {};
  for (const t of readdirSync(`/proc/${pid}/task`)) {
    const used = ticks(pid, t);
    const kind = kindOf(Number(t));
    // A thread that ended between the listing and the read is left out.
    if (used !== null) out[kind] = (out[kind] ?? 0) + used;
  }
  return out;
}

/** A thread's clock ticks used so far (user and system); null once it has ended. */
function ticks(pid, tid) {
  try {
    const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return null;
  }
}

/** Clock ticks used so far by each query worker, by its thread id (one that ended is left out). */
export function workerCpu(pid, queryThreads) {
  const out = new Map();
  for (const tid of queryThreads) {
    const used = ticks(pid, tid);
    if (used !== null) out.set(tid, used);
  }
  return out;
}

/**
 * Each worker's CPU share of `seconds` (ticks before and after), busiest first: the
 * figure that shows whether the line's work spreads over every worker. One started
 * between the two counts from nothing.
 */
export function workerShares(before, after, seconds) {
  const shares = [...after].map(([tid, t]) => (t - (before.get(tid) ?? 0)) / seconds);
  return shares.sort((a, b) => b - a).map((share) => `${Math.round(share)}%`).join("/");
}

export function rssMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Math.round(Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024);
}

/** Bytes the process has written so far (sockets and files alike): a step's frames, where it writes little else. */
export function bytesWritten(pid) {
  return Number(/wchar:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/io`, "utf8"))[1]);
}

/** Bytes the process has read so far: for a client process, what the backend sent its members. */
export function bytesRead(pid) {
  return Number(/rchar:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/io`, "utf8"))[1]);
}

/** Microseconds this process's main thread has spent on a CPU so far (the scheduler's own count, in ns). */
export function mainThreadCpuUs() {
  return Number(readFileSync(`/proc/self/task/${process.pid}/schedstat`, "utf8").split(" ")[0]) / 1000;
}
