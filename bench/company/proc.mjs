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
    try {
      const stat = readFileSync(`/proc/${pid}/task/${t}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ticks = Number(fields[11]) + Number(fields[12]);
      const kind = kindOf(Number(t));
      out[kind] = (out[kind] ?? 0) + ticks;
    } catch {
      // A thread that ended between the listing and the read.
    }
  }
  return out;
}

/** Clock ticks used so far by each query worker, by its thread id. */
export function workerCpu(pid, queryThreads) {
  const out = new Map();
  for (const tid of queryThreads) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out.set(tid, Number(fields[11]) + Number(fields[12]));
    } catch {
      // A worker that ended: it is left out.
    }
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
  return shares.sort((a, b) => b - a).map((ticks) => `${Math.round(ticks)}%`).join("/");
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
