// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { mount } from "@/testing/mount";
import { BottomSlot } from "./BottomSlot";
import { useListPlacement } from "./useListPlacement";
import { PLACE_WITHIN_MS, type NewSinceWindow } from "./viewLogic";

// The list as the page holds it: the newest rows only, so once full it keeps its
// length and each new message pushes the oldest out.
const FULL = 200;
const windowEnding = (last: number) => Array.from({ length: FULL }, (_, i) => ({ _id: `m${last - FULL + 1 + i}` }));

// The sizes a browser would give the scroll area: happy-dom lays nothing out.
let sizes = { scrollHeight: 0, clientHeight: 0, scrollTop: 0 };
let layoutReads = 0;
const isArea = (el: Element) => el.hasAttribute("data-area");
const scrollTop = Object.getOwnPropertyDescriptor(Element.prototype, "scrollTop")!;
Object.defineProperties(HTMLElement.prototype, {
  scrollHeight: { get: function (this: Element) { if (!isArea(this)) return 0; layoutReads++; return sizes.scrollHeight; }, configurable: true },
  clientHeight: { get: function (this: Element) { return isArea(this) ? sizes.clientHeight : 0; }, configurable: true },
  scrollTop: {
    get: function (this: Element) { return isArea(this) ? sizes.scrollTop : scrollTop.get!.call(this); },
    set: function (this: Element, v: number) { if (isArea(this)) sizes.scrollTop = v; else scrollTop.set!.call(this, v); },
    configurable: true,
  },
});

// The resize observers, told as a browser tells them after laying out a frame in which the rows' height changed.
const observers = new Set<{ call: () => void }>();
globalThis.ResizeObserver = class {
  private entry: { call: () => void };
  constructor(callback: ResizeObserverCallback) {
    this.entry = { call: () => callback([], this as unknown as ResizeObserver) };
  }
  observe() {
    observers.add(this.entry);
  }
  unobserve() {}
  disconnect() {
    observers.delete(this.entry);
  }
} as unknown as typeof ResizeObserver;
const laidOutTaller = (px: number) => {
  sizes.scrollHeight += px;
  act(() => observers.forEach((o) => o.call()));
};

let renders = 0;
function Placed({ rows, window = null }: { rows: { _id: string }[]; window?: NewSinceWindow | null }) {
  renders++;
  const { area, content, onScroll, unseen } = useListPlacement({ ready: true, rows, window, rearms: 0 });
  return (
    <>
      <div data-area="" ref={area} onScroll={onScroll}>
        <div ref={content} />
      </div>
      <BottomSlot undo={false} undoReady={false} toast={null} unseen={unseen} onUndo={() => {}} onJump={() => {}} />
    </>
  );
}

describe("a full conversation", () => {
  it("keeps a reader at the end in view of each new message", () => {
    sizes = { scrollHeight: 20_000, clientHeight: 500, scrollTop: 0 };
    const view = mount(<Placed rows={windowEnding(300)} />);
    expect(sizes.scrollTop).toBe(19_500);
    // The new row is taller than the one that left: the end follows once the frame is laid out.
    view.rerender(<Placed rows={windowEnding(301)} />);
    laidOutTaller(40);
    expect(sizes.scrollTop).toBe(19_540);
    expect(view.host.querySelector(".jump-pill")).toBeNull();
    view.unmount();
  });

  it("holds the end without a scroll anchor, and without reading the layout in the commit", () => {
    sizes = { scrollHeight: 20_000, clientHeight: 500, scrollTop: 0 };
    const view = mount(<Placed rows={windowEnding(300)} />);
    const area = view.host.querySelector<HTMLElement>("[data-area]")!;
    expect(sizes.scrollTop).toBe(19_500);
    // A row as tall as the one that left: nothing resizes, and with no anchor the end stays the end.
    const reads = layoutReads;
    view.rerender(<Placed rows={windowEnding(301)} />);
    expect(layoutReads).toBe(reads);
    expect(area.style.overflowAnchor).toBe("none");
    expect(sizes.scrollTop).toBe(19_500);
    // Scrolled up, anchoring keeps the rows being read in place as the list slides.
    sizes.scrollTop = 4_000;
    act(() => void area.dispatchEvent(new Event("scroll")));
    expect(area.style.overflowAnchor).toBe("");
    view.rerender(<Placed rows={windowEnding(302)} />);
    laidOutTaller(40);
    expect(sizes.scrollTop).toBe(4_000);
    view.unmount();
  });

  it("rows standing below the view for a moment, until the observer follows, do not read as scrolled up", () => {
    sizes = { scrollHeight: 20_000, clientHeight: 500, scrollTop: 0 };
    const view = mount(<Placed rows={windowEnding(300)} />);
    const area = view.host.querySelector<HTMLElement>("[data-area]")!;
    // Three rows committed between frames; a scroll event comes before the frame is laid out.
    view.rerender(<Placed rows={windowEnding(303)} />);
    sizes.scrollHeight += 150;
    act(() => void area.dispatchEvent(new Event("scroll")));
    expect(area.style.overflowAnchor).toBe("none");
    laidOutTaller(0);
    expect(sizes.scrollTop).toBe(20_150 - 500);
    expect(view.host.querySelector(".jump-pill")).toBeNull();
    view.unmount();
  });

  it("renders the view once per new message while the reader stays at the end", () => {
    sizes = { scrollHeight: 20_000, clientHeight: 500, scrollTop: 0 };
    const view = mount(<Placed rows={windowEnding(300)} />);
    const area = view.host.querySelector("[data-area]")!;
    for (let last = 301; last <= 305; last++) {
      const before = renders;
      view.rerender(<Placed rows={windowEnding(last)} />);
      laidOutTaller(40);
      // The scroll event that the move to the end fires, as a browser would.
      act(() => void area.dispatchEvent(new Event("scroll")));
      expect(renders - before).toBe(1);
    }
    expect(sizes.scrollTop).toBe(20_200 - 500);
    view.unmount();
  });

  it("counts what arrives while the reader is scrolled up in the pill", () => {
    sizes = { scrollHeight: 20_000, clientHeight: 500, scrollTop: 0 };
    const view = mount(<Placed rows={windowEnding(300)} />);
    sizes.scrollTop = 4_000;
    act(() => void view.host.querySelector("[data-area]")!.dispatchEvent(new Event("scroll")));
    view.rerender(<Placed rows={windowEnding(301)} />);
    view.rerender(<Placed rows={windowEnding(302)} />);
    expect(view.host.querySelector(".jump-pill")?.textContent).toBe("↓ 2 new messages");
    expect(sizes.scrollTop).toBe(4_000);
    view.unmount();
  });

  // A list opened at its end keeps its new-since window: a walk of all its rows looking
  // for a divider on each message would cost what the list holds.
  it.each([
    ["just opened", 0, 1],
    ["opened a while ago", PLACE_WITHIN_MS, 0],
  ])("looks for a divider to place at only while it may (%s)", (_, age, looks) => {
    sizes = { scrollHeight: 20_000, clientHeight: 500, scrollTop: 0 };
    const opened = Date.now() - age;
    const window = { since: opened - 60_000, until: opened };
    const view = mount(<Placed rows={windowEnding(300)} window={window} />);
    const area = view.host.querySelector<HTMLElement>("[data-area]")!;
    const search = vi.spyOn(area, "querySelector");
    view.rerender(<Placed rows={windowEnding(301)} window={window} />);
    expect(search.mock.calls.filter(([selector]) => selector === ".new-divider")).toHaveLength(looks);
    expect(sizes.scrollTop).toBe(19_500);
    view.unmount();
  });
});
