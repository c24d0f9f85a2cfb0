// A program's whole process tree as /proc shows it: its memory (PSS by WebKit process role)
// and the CPU it has used.
import { readFileSync, readdirSync } from "node:fs";

const TICKS = 100;  // USER_HZ

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

export function descendants(root) {
  const parent = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try { parent.set(Number(d), Number(statFields(d)[1])); } catch {}
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parent) if (ppid === out[i]) out.push(pid);
  return out;
}

// The UI process is the root; WebKit's helpers are told apart by their executable.
function role(pid, root) {
  if (pid === root) return "ui";
  try {
    const exe = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
    if (exe.endsWith("WebKitWebProcess")) return "web";
    if (exe.endsWith("WebKitNetworkProcess")) return "network";
  } catch {}
  return "other";
}

export function pssByRole(root) {
  const out = { ui: 0, web: 0, network: 0, other: 0 };
  for (const pid of descendants(root)) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) out[role(pid, root)] += Number(m[1]) / 1024;
    } catch {}
  }
  out.total = out.ui + out.web + out.network + out.other;
  return out;
}

/** CPU seconds used so far by the tree, in all and by role. */
export function cpuSeconds(root) {
  const out = { all: 0, ui: 0, web: 0, network: 0, other: 0 };
  for (const pid of descendants(root)) {
    try {
      const f = statFields(pid);
      const s = (Number(f[11]) + Number(f[12])) / TICKS;
      out.all += s;
      out[role(pid, root)] += s;
    } catch {}
  }
  return out;
}

/** Percent of one core the tree used over `ms`, in all and by role. */
export async function cpuOver(root, ms) {
  const before = cpuSeconds(root);
  await new Promise((r) => setTimeout(r, ms));
  const after = cpuSeconds(root);
  return Object.fromEntries(Object.keys(after).map((k) => [k, ((after[k] - before[k]) / (ms / 1000)) * 100]));
}

export const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

/** CPU seconds so far of each thread of the tree's web processes, by thread name. */
export function webThreadSeconds(root) {
  const out = {};
  for (const pid of descendants(root)) {
    if (role(pid, root) !== "web") continue;
    let tasks = [];
    try { tasks = readdirSync(`/proc/${pid}/task`); } catch {}
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        out[name] = (out[name] ?? 0) + (Number(f[11]) + Number(f[12])) / TICKS;
      } catch {}
    }
  }
  return out;
}
