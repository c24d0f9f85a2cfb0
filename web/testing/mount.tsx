// Mounts a component into happy-dom for hook and effect tests.
import type { ReactNode } from "react";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export function mount(node: ReactNode) {
  const host = document.createElement("div");
  document.body.appendChild(host);
  let root: Root;
  act(() => {
    root = createRoot(host);
    root.render(node);
  });
  return {
    host,
    rerender(next: ReactNode) {
      act(() => root.render(next));
    },
    unmount() {
      act(() => root.unmount());
      host.remove();
    },
  };
}

/** Stubs window.matchMedia with queries that match while listed in `matching`. */
export function fakeMedia(matching: Set<string>) {
  const lists = new Map<string, Set<() => void>>();
  window.matchMedia = ((query: string) => ({
    get matches() {
      return matching.has(query);
    },
    media: query,
    addEventListener: (_: string, fn: () => void) => {
      if (!lists.has(query)) lists.set(query, new Set());
      lists.get(query)!.add(fn);
    },
    removeEventListener: (_: string, fn: () => void) => lists.get(query)?.delete(fn),
  })) as unknown as typeof window.matchMedia;
  return {
    set(query: string, on: boolean) {
      if (on) matching.add(query);
      else matching.delete(query);
      act(() => lists.get(query)?.forEach((fn) => fn()));
    },
    listeners: (query: string) => lists.get(query)?.size ?? 0,
  };
}
