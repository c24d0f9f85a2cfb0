// The shatter of a deleted bubble: copies of it, clipped into strips, fall apart
// on a layer over the page while the real bubble hides.

export const MAX_STRIPS = 160;
const LAYER_MS = 1_800;

/** Rows and columns of strips for a bubble of this size. */
export function shatterGrid(width: number, height: number): { rows: number; cols: number } {
  const rows = Math.min(4, Math.max(1, Math.round(height / 22)));
  let cols = Math.min(56, Math.max(14, Math.round(width / 7)));
  while (cols * rows > MAX_STRIPS) cols--;
  return { rows, cols };
}

/** A copy of the bubble inside copies of its conversation, row and column, so it looks the same. */
function copyOf(bubble: HTMLElement, r: DOMRect): HTMLElement {
  const row = bubble.closest(".msg");
  const convo = bubble.closest(".convo");
  const outer = document.createElement("div");
  outer.className = `${convo?.className ?? ""} fx-strip`;
  const shape = convo?.getAttribute("data-shape");
  if (shape) outer.setAttribute("data-shape", shape);
  const rowCopy = document.createElement("div");
  rowCopy.className = `${(row?.className ?? "").replace(/\bfresh\b/, "")} fx-row`;
  const col = document.createElement("div");
  col.className = "msg-col fx-col";
  const copy = bubble.cloneNode(true) as HTMLElement;
  Object.assign(copy.style, { width: `${r.width}px`, height: `${r.height}px`, animation: "none", visibility: "visible" });
  col.appendChild(copy);
  rowCopy.appendChild(col);
  outer.appendChild(rowCopy);
  return outer;
}

export function playShatter(bubble: Element | null, reduced: boolean): void {
  if (!(bubble instanceof HTMLElement) || reduced) return;
  const r = bubble.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) return;
  const { rows, cols } = shatterGrid(r.width, r.height);
  const layer = document.createElement("div");
  layer.className = "fx-layer";
  Object.assign(layer.style, { left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px` });
  const pct = (n: number, of: number) => `${(n / of) * 100}%`;
  for (let o = 0; o < rows; o++) {
    for (let d = 0; d < cols; d++) {
      const strip = copyOf(bubble, r);
      const top = o === 0 ? "-4px" : pct(o, rows);
      const bottom = o === rows - 1 ? "-4px" : pct(rows - o - 1, rows);
      const left = d === 0 ? "-4px" : pct(d, cols);
      const right = d === cols - 1 ? "-4px" : pct(cols - d - 1, cols);
      strip.style.clipPath = `inset(${top} ${right} ${bottom} ${left})`;
      const v = (d - (cols - 1) / 2) / cols;
      const turn = (Math.random() - 0.5) * (rows === 1 ? 70 : 140);
      strip.animate(
        [
          { transform: "none", opacity: 1 },
          { offset: 0.14, transform: `translateY(${4 + o}px)` },
          { transform: `translate(${90 * v + (Math.random() - 0.5) * 22}px, ${r.height + 70 + 120 * Math.random()}px) rotate(${turn}deg)`, opacity: 0 },
        ],
        { duration: 760 + 340 * Math.random(), delay: (d / cols) * 280 + 18 * o + 36 * Math.random(), easing: "cubic-bezier(.5,0,.75,.4)", fill: "forwards" },
      );
      layer.appendChild(strip);
    }
  }
  document.body.appendChild(layer);
  bubble.style.visibility = "hidden";
  setTimeout(() => layer.remove(), LAYER_MS);
}
