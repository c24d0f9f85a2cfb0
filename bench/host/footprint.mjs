// A process tree's memory as if it ran alone on the machine: every resident page it maps, shared
// only among its own processes. PSS divides a library's pages among every process on the machine
// that maps them, so the same window reads 170 MiB or 230 MiB depending on how many other WebKit
// programs happen to run; this figure does not move with them.
// It reads physical page numbers from /proc/PID/pagemap, which the kernel shows only to root;
// elsewhere the figure is null.
import { closeSync, openSync, readFileSync, readSync } from "node:fs";
import { descendants, role } from "./processes.mjs";

const PAGE = 4096;
const PRESENT = 1n << 63n;
const PFN_MASK = (1n << 55n) - 1n;

// The address ranges of a process that hold resident pages (from smaps, so the engine's large
// reserved-but-untouched regions are never read).
function residentRanges(pid) {
  const out = [];
  let range = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const m = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
    if (m) { range = [parseInt(m[1], 16), parseInt(m[2], 16)]; continue; }
    const rss = line.match(/^Rss:\s+(\d+) kB/);
    if (rss && Number(rss[1]) > 0 && range) out.push(range);
  }
  return out;
}

// The physical page numbers a process maps, or null when they are hidden (not root).
function physicalPages(pid) {
  const fd = openSync(`/proc/${pid}/pagemap`, "r");
  const pages = [];
  let shown = false;
  try {
    for (const [start, end] of residentRanges(pid)) {
      const count = (end - start) / PAGE;
      const buf = Buffer.alloc(count * 8);
      readSync(fd, buf, 0, buf.length, (start / PAGE) * 8);
      for (let i = 0; i < count; i++) {
        const entry = buf.readBigUInt64LE(i * 8);
        if (!(entry & PRESENT)) continue;
        const pfn = entry & PFN_MASK;
        if (pfn !== 0n) shown = true;
        pages.push(pfn);
      }
    }
  } finally {
    closeSync(fd);
  }
  // Present pages all numbered 0: the kernel hides the numbers (a process with none says nothing).
  return pages.length > 0 && !shown ? null : pages;
}

/**
 * MiB by WebKit process role (ui, web, network, other, total) of the tree's resident pages, each
 * shared among the tree's processes that map it: the tree's PSS had no other program run.
 * Null when physical page numbers are hidden from us.
 */
export function aloneByRole(root) {
  const perProcess = [];
  const mappers = new Map();
  for (const pid of descendants(root)) {
    let pages;
    try { pages = physicalPages(pid); } catch { continue; }
    if (pages === null) return null;
    const distinct = new Set(pages);
    perProcess.push([role(pid, root), distinct]);
    for (const pfn of distinct) mappers.set(pfn, (mappers.get(pfn) ?? 0) + 1);
  }
  const out = { ui: 0, web: 0, network: 0, other: 0 };
  for (const [r, distinct] of perProcess) {
    let share = 0;
    for (const pfn of distinct) share += 1 / mappers.get(pfn);
    out[r] += (share * PAGE) / (1024 * 1024);
  }
  out.total = out.ui + out.web + out.network + out.other;
  return out;
}
