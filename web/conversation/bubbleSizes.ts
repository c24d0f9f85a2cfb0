// The border-box size of each watched text bubble, reported by one observer for
// the whole list: sizes arrive after layout, so keeping them current costs no
// layout reads of its own.

export type Size = { width: number; height: number };

const listeners = new WeakMap<Element, (size: Size) => void>();
let observer: ResizeObserver | null = null;

function sharedObserver(): ResizeObserver | null {
  if (observer === null && typeof ResizeObserver !== "undefined") {
    observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const box = entry.borderBoxSize?.[0];
        const size = box ? { width: box.inlineSize, height: box.blockSize } : { width: entry.contentRect.width, height: entry.contentRect.height };
        listeners.get(entry.target)?.(size);
      }
    });
  }
  return observer;
}

/** Reports the element's size now and after each change; returns the stop. */
export function watchSize(el: Element, onSize: (size: Size) => void): () => void {
  const shared = sharedObserver();
  if (shared === null) {
    // No observer here: one reading now stands in.
    onSize(measureNow(el));
    return () => {};
  }
  listeners.set(el, onSize);
  shared.observe(el, { box: "border-box" });
  return () => {
    shared.unobserve(el);
    listeners.delete(el);
  };
}

/** The size as laid out now (a layout read). */
export function measureNow(el: Element): Size {
  const box = el.getBoundingClientRect();
  return { width: box.width, height: box.height };
}
