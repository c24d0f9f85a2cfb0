// The render page's query: numbers where a missing, zero or non-numeric value gives the default.

function numberOr(raw: string | null, fallback: number): number {
  const n = Number(raw ?? "");
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

export function readRenderQuery(search: string): { box: number; pad: number } {
  const q = new URLSearchParams(search);
  return { box: numberOr(q.get("box"), 1024), pad: numberOr(q.get("pad"), 0) };
}
