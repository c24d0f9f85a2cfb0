// @vitest-environment happy-dom
// The turntable and the render page on a software renderer: no frames of their own; the
// turntable still turns when dragged, one frame per batch of moves. On a GPU they loop.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { fakeMark3d } from "@/testing/fakeMark3d";
import { fakeMedia, mount } from "@/testing/mount";

const { gl, renderer } = fakeMark3d();
vi.mock("@/frame/mark3d/mark3d", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/frame/mark3d/mark3d")>()),
  createMark3D: vi.fn(() => renderer),
}));

const { MarkTurntable } = await import("./MarkTurntable");
const { MarkRenderPage } = await import("./MarkRenderPage");
const { MARK3D_POSE } = await import("@/frame/mark3d/mark3d");

let frames: FrameRequestCallback[] = [];
const runFrame = () => act(() => frames.shift()?.(performance.now()));

beforeEach(() => {
  gl.software = false;
  frames = [];
  vi.clearAllMocks();
  fakeMedia(new Set());
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal("cancelAnimationFrame", vi.fn((id: number) => (frames[id - 1] = () => {})));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const pointer = (type: string, x: number, y: number) =>
  new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, bubbles: true });

describe("MarkTurntable", () => {
  it("sways on every frame on a GPU", () => {
    const m = mount(<MarkTurntable box={250} />);
    expect(frames).toHaveLength(1);
    runFrame();
    runFrame();
    expect(renderer.render).toHaveBeenCalledTimes(3);
    expect(frames).toHaveLength(1);
    m.unmount();
    expect(renderer.destroy).toHaveBeenCalledTimes(1);
  });

  it("rests on a software renderer and draws a drag once on the next frame", () => {
    gl.software = true;
    const m = mount(<MarkTurntable box={250} />);
    const canvas = m.host.querySelector("canvas")!;
    expect(renderer.render.mock.calls).toEqual([[{ turn: 0, tilt: 0 }]]);
    expect(frames).toHaveLength(0);
    act(() => {
      canvas.dispatchEvent(pointer("pointerdown", 100, 100));
      canvas.dispatchEvent(pointer("pointermove", 110, 100));
      canvas.dispatchEvent(pointer("pointermove", 150, 200));
    });
    expect(frames).toHaveLength(1);
    runFrame();
    expect(renderer.render).toHaveBeenCalledTimes(2);
    const [drawn] = renderer.render.mock.lastCall!;
    expect(drawn.turn).toBeCloseTo(50 * 0.012, 6);
    expect(drawn.tilt).toBeCloseTo(0.6, 6);
    act(() => canvas.dispatchEvent(pointer("pointerup", 150, 200)));
    expect(frames).toHaveLength(0);
    // A move after the release draws nothing.
    act(() => canvas.dispatchEvent(pointer("pointermove", 300, 300)));
    expect(frames).toHaveLength(0);
    m.unmount();
    expect(renderer.destroy).toHaveBeenCalledTimes(1);
  });

  it("cancels a drag's pending frame when it goes", () => {
    gl.software = true;
    const m = mount(<MarkTurntable box={250} />);
    const canvas = m.host.querySelector("canvas")!;
    act(() => {
      canvas.dispatchEvent(pointer("pointerdown", 0, 0));
      canvas.dispatchEvent(pointer("pointermove", 5, 0));
    });
    m.unmount();
    runFrame();
    expect(renderer.render).toHaveBeenCalledTimes(1);
  });
});

describe("MarkRenderPage", () => {
  it("draws the standard pose on every frame on a GPU", () => {
    const m = mount(<MarkRenderPage />);
    runFrame();
    expect(renderer.render.mock.calls.every(([pose]) => pose === MARK3D_POSE)).toBe(true);
    expect(renderer.render.mock.calls.length).toBeGreaterThanOrEqual(2);
    expect(frames).toHaveLength(1);
    m.unmount();
  });

  it("draws the standard pose once on a software renderer and keeps it", () => {
    gl.software = true;
    const m = mount(<MarkRenderPage />);
    expect(renderer.render.mock.calls).toEqual([[MARK3D_POSE]]);
    expect(frames).toHaveLength(0);
    expect(renderer.release).not.toHaveBeenCalled();
    m.unmount();
    expect(renderer.destroy).toHaveBeenCalledTimes(1);
  });
});
