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
export function role(pid, root) {
  if (pid === root) return "ui";
  try {
    const exe = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
    if (exe.endsWith("WebKitWebProcess")) return "web";
    if (exe.endsWith("WebKitNetworkProcess")) return "network";
  } catch {}
  return "other";
}

// MiB of the tree's memory by role, from each process's smaps_rollup, the sum of the named
// lines (PSS shares pages among every process that maps them, ours and other programs' alike).
function memoryByRole(root, fields) {
  const out = { ui: 0, web: 0, network: 0, other: 0 };
  for (const pid of descendants(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      for (const f of fields) {
        const m = rollup.match(new RegExp(`^${f}:\\s+(\\d+) kB`, "m"));
        if (m) out[role(pid, root)] += Number(m[1]) / 1024;
      }
    } catch {}
  }
  out.total = out.ui + out.web + out.network + out.other;
  return out;
}

export const pssByRole = (root) => memoryByRole(root, ["Pss"]);

/**
 * Memory no other process shares right now (USS). A library's pages count here while no other
 * program maps them and drop out once one does, so it moves with what else runs, like PSS.
 */
export const privateByRole = (root) => memoryByRole(root, ["Private_Clean", "Private_Dirty"]);

// What a mapping of a web process holds, by its name and permissions in smaps.
function mappingKind(name, perms) {
  if (name === "") return perms.includes("x") ? "jit" : "anon";
  if (name === "[heap]") return "anon";
  if (name.includes("libwebkitgtk")) return "webkit";
  if (name.includes("libjavascriptcoregtk")) return "jsc";
  return "other";
}

/**
 * MiB resident in the tree's web processes by kind: anonymous memory (the script heap, malloc and
 * the engine's own arenas), JIT code, the engine's libraries' touched pages (WebKit, JavaScriptCore)
 * and the rest. Resident, not PSS: other programs mapping the same libraries move PSS from one
 * minute to the next, so only this attributes a change of a few MiB.
 */
export function webResidentByKind(root) {
  const out = { anon: 0, jit: 0, webkit: 0, jsc: 0, other: 0, total: 0 };
  for (const pid of descendants(root)) {
    if (role(pid, root) !== "web") continue;
    let kind = "other";
    let smaps = "";
    try { smaps = readFileSync(`/proc/${pid}/smaps`, "utf8"); } catch { continue; }
    for (const line of smaps.split("\n")) {
      const mapping = line.match(/^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/);
      if (mapping) { kind = mappingKind(mapping[2], mapping[1]); continue; }
      const rss = line.match(/^Rss:\s+(\d+) kB/);
      if (rss) { out[kind] += Number(rss[1]) / 1024; out.total += Number(rss[1]) / 1024; }
    }
  }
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

/** The cores this process (and what it starts) may run on, as the kernel lists them. */
export const allowedCores = () => readFileSync("/proc/self/status", "utf8").match(/^Cpus_allowed_list:\s*(\S+)/m)?.[1] ?? "?";

function coreTimes() {
  const out = new Map();
  for (const line of readFileSync("/proc/stat", "utf8").split("\n")) {
    const m = line.match(/^cpu(\d+) (.*)$/);
    if (!m) continue;
    const t = m[2].trim().split(/\s+/).map(Number);
    const idle = t[3] + t[4];
    out.set(Number(m[1]), { busy: t.reduce((a, b) => a + b, 0) - idle, all: t.reduce((a, b) => a + b, 0) });
  }
  return out;
}

function coreList(list) {
  const out = [];
  for (const part of list.split(",")) {
    const [a, b] = part.split("-").map(Number);
    for (let c = a; c <= (b ?? a); c++) out.push(c);
  }
  return out;
}

/**
 * Starts watching how busy the cores we may run on are; the returned function gives the
 * share (percent) of them that was busy since, with whatever ran there (ours and others').
 */
export function watchCores() {
  const cores = coreList(allowedCores());
  const before = coreTimes();
  return () => {
    const after = coreTimes();
    let busy = 0;
    let all = 0;
    for (const c of cores) {
      const a = after.get(c);
      const b = before.get(c);
      if (!a || !b) continue;
      busy += a.busy - b.busy;
      all += a.all - b.all;
    }
    return all > 0 ? (busy / all) * 100 : 0;
  };
}

/**
 * How many processes outside the tree of `root` map each of the named libraries (by part of the
 * file name): those that share the window's largest libraries, and so move its PSS.
 */
export function otherMappers(root, libraries) {
  const ours = new Set(descendants(root));
  const out = Object.fromEntries(libraries.map((l) => [l, 0]));
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d) || ours.has(Number(d))) continue;
    let maps;
    try { maps = readFileSync(`/proc/${d}/maps`, "utf8"); } catch { continue; }
    for (const l of libraries) if (maps.includes(l)) out[l]++;
  }
  return out;
}
