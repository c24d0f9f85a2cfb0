// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, createRef } from "react";
import { fakeMedia, mount } from "@/testing/mount";
import type { WaterHandle } from "./createWater";

let software = false;
const handle = {
  resize: vi.fn(),
  addRipple: vi.fn(),
  setScene: vi.fn(),
  update: vi.fn(),
  render: vi.fn(),
  drawsInSoftware: vi.fn(() => software),
  destroy: vi.fn(),
  release: vi.fn(),
};
let available = true;
vi.mock("./createWater", () => ({ createWater: vi.fn(() => (available ? handle : null)) }));
const { WaterSurface } = await import("./WaterSurface");

let frames: FrameRequestCallback[] = [];
let seen: ((entries: { isIntersecting: boolean }[]) => void)[] = [];
const REDUCE = "(prefers-reduced-motion: reduce)";

let visibility: DocumentVisibilityState = "visible";
const setVisibility = (state: DocumentVisibilityState) =>
  act(() => {
    visibility = state;
    document.dispatchEvent(new Event("visibilitychange"));
  });

beforeEach(() => {
  available = true;
  software = false;
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  frames = [];
  seen = [];
  vi.clearAllMocks();
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal("cancelAnimationFrame", () => (frames = []));
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      constructor(cb: (entries: { isIntersecting: boolean }[]) => void) {
        seen.push(cb);
      }
      observe() {}
      disconnect() {}
    },
  );
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({ setTransform() {} } as never);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const runFrame = (t: number) => act(() => frames.shift()?.(t));
const comeIntoView = (on = true) => act(() => seen.forEach((cb) => cb([{ isIntersecting: on }])));

describe("WaterSurface", () => {
  it("falls back once and keeps no handle without WebGL2", () => {
    fakeMedia(new Set());
    available = false;
    const onFallback = vi.fn();
    const waterRef = createRef<WaterHandle | null>();
    const m = mount(<WaterSurface paint={vi.fn()} onFallback={onFallback} waterRef={waterRef} />);
    expect(onFallback).toHaveBeenCalledTimes(1);
    expect(waterRef.current).toBeNull();
    expect(m.host.querySelector("canvas")!.getAttribute("aria-hidden")).toBe("true");
    m.unmount();
  });

  it("paints the scene once, lends its handle, renders with the clear amount and lets go on unmount", () => {
    fakeMedia(new Set());
    const paint = vi.fn();
    const waterRef = createRef<WaterHandle | null>();
    const clearRef = { current: 0.25 };
    const m = mount(<WaterSurface paint={paint} waterRef={waterRef} clearRef={clearRef} />);
    expect(paint).toHaveBeenCalledTimes(1);
    expect(waterRef.current).toBe(handle);
    expect(handle.render).toHaveBeenLastCalledWith(0.25);
    m.unmount();
    expect(waterRef.current).toBeNull();
    expect(handle.destroy).toHaveBeenCalledTimes(1);
  });

  it("runs its loop only while on screen, starting again with a 16 ms step", () => {
    fakeMedia(new Set());
    const m = mount(<WaterSurface paint={vi.fn()} />);
    expect(frames).toHaveLength(0);
    comeIntoView();
    runFrame(1000);
    runFrame(1030);
    runFrame(1300);
    expect(handle.update.mock.calls.map((c) => c[0])).toEqual([16, 30, 50]);
    comeIntoView(false);
    expect(frames).toHaveLength(0);
    comeIntoView();
    runFrame(5000);
    expect(handle.update).toHaveBeenLastCalledWith(16);
    m.unmount();
  });

  it("on a software renderer lets the context go and falls back, lending no handle", () => {
    fakeMedia(new Set());
    software = true;
    const onFallback = vi.fn();
    const paint = vi.fn();
    const waterRef = createRef<WaterHandle | null>();
    const m = mount(<WaterSurface paint={paint} onFallback={onFallback} waterRef={waterRef} ambient={500} />);
    expect(handle.release).toHaveBeenCalledTimes(1);
    expect(onFallback).toHaveBeenCalledTimes(1);
    expect(waterRef.current).toBeNull();
    expect(paint).not.toHaveBeenCalled();
    comeIntoView();
    expect(frames).toHaveLength(0);
    m.unmount();
    expect(handle.destroy).not.toHaveBeenCalled();
  });

  it("asks for no frames while the page is hidden, even on screen, and resumes when it is shown", () => {
    fakeMedia(new Set());
    const m = mount(<WaterSurface paint={vi.fn()} />);
    comeIntoView();
    runFrame(1000);
    expect(frames).toHaveLength(1);
    setVisibility("hidden");
    expect(frames).toHaveLength(0);
    comeIntoView();
    expect(frames).toHaveLength(0);
    setVisibility("visible");
    runFrame(9000);
    expect(handle.update).toHaveBeenLastCalledWith(16);
    comeIntoView(false);
    setVisibility("visible");
    expect(frames).toHaveLength(0);
    m.unmount();
    setVisibility("visible");
    expect(frames).toHaveLength(0);
  });

  it("drips 0.6 to 1.4 periods apart, never on the first frame", () => {
    fakeMedia(new Set());
    vi.spyOn(Math, "random").mockReturnValue(0.5); // every period exactly 1 × ambient
    const m = mount(<WaterSurface paint={vi.fn()} ambient={1000} />);
    comeIntoView();
    runFrame(0);
    expect(handle.addRipple).not.toHaveBeenCalled();
    runFrame(999);
    expect(handle.addRipple).not.toHaveBeenCalled();
    runFrame(1000);
    expect(handle.addRipple).toHaveBeenCalledTimes(1);
    expect(handle.addRipple.mock.calls[0][2]).toBe(28); // radius 20 + 16 × 0.5
    expect(handle.addRipple.mock.calls[0][3]).toBeCloseTo(-0.11, 10);
    runFrame(2000);
    expect(handle.addRipple).toHaveBeenCalledTimes(2);
    m.unmount();
  });

  it("under reduced motion shows the scene fully clear and never animates", () => {
    fakeMedia(new Set([REDUCE]));
    const m = mount(<WaterSurface paint={vi.fn()} clearRef={{ current: 0 }} ambient={500} />);
    expect(handle.render).toHaveBeenLastCalledWith(1);
    comeIntoView();
    expect(frames).toHaveLength(0);
    m.unmount();
  });
});
