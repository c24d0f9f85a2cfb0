// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { fakeMark3d } from "@/testing/fakeMark3d";
import { fakeMedia, mount } from "@/testing/mount";

const { gl, renderer } = fakeMark3d();
let available = true;
vi.mock("./mark3d", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./mark3d")>()),
  createMark3D: vi.fn(() => (available ? renderer : null)),
}));

const { LiveMark3D } = await import("./LiveMark3D");
const { MARK3D_POSE } = await import("./mark3d");

let frames: FrameRequestCallback[] = [];
let visibility: DocumentVisibilityState = "visible";
const setVisibility = (state: DocumentVisibilityState) =>
  act(() => {
    visibility = state;
    document.dispatchEvent(new Event("visibilitychange"));
  });

beforeEach(() => {
  available = true;
  gl.software = false;
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  frames = [];
  vi.clearAllMocks();
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal("cancelAnimationFrame", vi.fn(() => (frames = [])));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const runFrame = () => act(() => frames.shift()?.(performance.now()));

describe("LiveMark3D", () => {
  it("lays a still and a canvas in a box the still's size", () => {
    fakeMedia(new Set());
    const m = mount(<LiveMark3D size={60} className="brand" />);
    const span = m.host.querySelector("span")!;
    expect(span.className).toBe("mark3d brand");
    expect(span.getAttribute("aria-hidden")).toBe("true");
    expect([span.style.width, span.style.height]).toEqual(["45px", "60px"]);
    const img = span.querySelector("img")!;
    expect([img.className, img.getAttribute("width"), img.getAttribute("height")]).toEqual(["mark3d-still", "45", "60"]);
    const canvas = span.querySelector("canvas")!;
    expect(canvas.className).toBe("mark3d-live");
    expect(parseFloat(canvas.style.left)).toBeCloseTo(-16.81, 1);
    expect(parseFloat(canvas.style.top)).toBeCloseTo(-9.52, 1);
    m.unmount();
  });

  it("sways on every frame and marks the canvas live after the first", () => {
    fakeMedia(new Set());
    const m = mount(<LiveMark3D size={60} />);
    const canvas = m.host.querySelector("canvas")!;
    expect(renderer.size.mock.calls[0][0]).toBeCloseTo(78.62, 2);
    expect(renderer.render).toHaveBeenCalledTimes(1);
    expect(renderer.render).toHaveBeenCalledWith(MARK3D_POSE);
    expect(canvas.hasAttribute("data-live")).toBe(true);
    runFrame();
    runFrame();
    expect(renderer.render).toHaveBeenCalledTimes(3);
    for (const [pose] of renderer.render.mock.calls) {
      expect(Math.abs(pose.turn - 0.25)).toBeLessThanOrEqual(0.35);
      expect(Math.abs(pose.tilt - 0.05)).toBeLessThanOrEqual(0.06);
    }
    expect(frames).toHaveLength(1);
    m.unmount();
    expect(cancelAnimationFrame).toHaveBeenCalled();
    expect(renderer.destroy).toHaveBeenCalledTimes(1);
  });

  it("draws the standard pose once under reduced motion", () => {
    fakeMedia(new Set(["(prefers-reduced-motion: reduce)"]));
    const m = mount(<LiveMark3D size={30} />);
    expect(renderer.render).toHaveBeenCalledTimes(1);
    expect(renderer.render).toHaveBeenCalledWith(MARK3D_POSE);
    expect(frames).toHaveLength(0);
    m.unmount();
  });

  it("on a software renderer draws the standard pose once, lets the renderer go and shows the still", () => {
    for (const reduced of [false, true]) {
      fakeMedia(new Set(reduced ? ["(prefers-reduced-motion: reduce)"] : []));
      gl.software = true;
      vi.clearAllMocks();
      const m = mount(<LiveMark3D size={60} />);
      expect(renderer.render.mock.calls).toEqual([[MARK3D_POSE]]);
      expect(renderer.release).toHaveBeenCalledTimes(1);
      expect(frames).toHaveLength(0);
      expect(m.host.querySelector("canvas")!.hasAttribute("data-live")).toBe(false);
      m.unmount();
      expect(renderer.destroy).not.toHaveBeenCalled();
    }
  });

  it("asks for no frames while the page is hidden and sways again when it is shown", () => {
    fakeMedia(new Set());
    const m = mount(<LiveMark3D size={60} />);
    expect(frames).toHaveLength(1);
    setVisibility("hidden");
    expect(frames).toHaveLength(0);
    setVisibility("visible");
    expect(frames).toHaveLength(1);
    runFrame();
    expect(renderer.render).toHaveBeenCalledTimes(2);
    expect(frames).toHaveLength(1);
    m.unmount();
    setVisibility("visible");
    expect(frames).toHaveLength(0);
  });

  it("starts hidden without asking for a frame", () => {
    fakeMedia(new Set());
    visibility = "hidden";
    const m = mount(<LiveMark3D size={60} />);
    expect(renderer.render).toHaveBeenCalledTimes(1);
    expect(frames).toHaveLength(0);
    setVisibility("visible");
    expect(frames).toHaveLength(1);
    m.unmount();
  });

  it("keeps only the still without WebGL2", () => {
    fakeMedia(new Set());
    available = false;
    const m = mount(<LiveMark3D size={30} />);
    expect(m.host.querySelector("canvas")!.hasAttribute("data-live")).toBe(false);
    expect(frames).toHaveLength(0);
    m.unmount();
  });

  it("makes a new renderer when the size changes", () => {
    fakeMedia(new Set());
    const m = mount(<LiveMark3D size={30} />);
    m.rerender(<LiveMark3D size={64} />);
    expect(renderer.destroy).toHaveBeenCalledTimes(1);
    expect(renderer.size.mock.lastCall![0]).toBeCloseTo(83.86, 2);
    m.unmount();
  });
});
