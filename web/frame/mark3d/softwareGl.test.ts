// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { FRAME_BUDGET_MS, framesWhileShown, isSoftwareRenderer, loseContext, rendererName, timeFrame } from "./softwareGl";

const UNMASKED = 0x9246;
const RENDERER = 0x1f01;

/** A context that answers the renderer queries; `unmasked` undefined means no debug extension. */
function glWith(o: { masked?: unknown; unmasked?: unknown; throws?: boolean; lose?: () => void }) {
  return {
    canvas: document.createElement("canvas"),
    RENDERER,
    RGBA: 1,
    UNSIGNED_BYTE: 2,
    getExtension: (name: string) => {
      if (o.throws) throw new Error("context lost");
      if (name === "WEBGL_debug_renderer_info") return o.unmasked === undefined ? null : { UNMASKED_RENDERER_WEBGL: UNMASKED };
      if (name === "WEBGL_lose_context") return o.lose ? { loseContext: o.lose } : null;
      return null;
    },
    getParameter: (p: number) => (p === UNMASKED ? o.unmasked : p === RENDERER ? o.masked : null),
    readPixels: vi.fn(),
  } as unknown as WebGL2RenderingContext;
}

describe("the renderer decision", () => {
  it.each([
    ["llvmpipe (LLVM 15.0.6, 256 bits)", 1, true],
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", 1, true],
    ["softpipe", 1, true],
    ["Microsoft Basic Render Driver", 1, true],
    ["ANGLE (Mesa, llvmpipe (LLVM 16.0.6, 256 bits), OpenGL 4.5)", 1, true],
    ["Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1, false],
    ["ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11)", 1, false],
    ["Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 250, false],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", 0.2, true],
    [null, FRAME_BUDGET_MS, false],
    [null, FRAME_BUDGET_MS + 0.1, true],
  ])("%s with a first frame of %d ms draws in software: %s", (name, ms, software) => {
    expect(isSoftwareRenderer(name, ms)).toBe(software);
  });

  it("reads the driver's name only where the browser tells it", () => {
    expect(rendererName(glWith({ masked: "WebKit WebGL", unmasked: "llvmpipe" }))).toBe("llvmpipe");
    expect(rendererName(glWith({ masked: "WebKit WebGL" }))).toBeNull();
    expect(rendererName(glWith({ masked: "WebKit WebGL", unmasked: "" }))).toBeNull();
    // WebKit's answer on llvmpipe as on a GPU
    expect(rendererName(glWith({ masked: "WebKit WebGL", unmasked: "Apple GPU" }))).toBeNull();
    expect(rendererName(glWith({ throws: true }))).toBeNull();
  });

  it("times a frame until a pixel of it can be read", () => {
    const gl = glWith({});
    let now = 100;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const ms = timeFrame(gl, () => (now += 7));
    expect(ms).toBe(7);
    expect(gl.readPixels).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();
  });

  it("gives the context back where it can and hides the canvas", () => {
    const lose = vi.fn();
    const gl = glWith({ lose });
    loseContext(gl);
    expect(lose).toHaveBeenCalledTimes(1);
    expect((gl.canvas as HTMLCanvasElement).style.visibility).toBe("hidden");
    expect(() => loseContext(glWith({}))).not.toThrow();
  });
});

describe("framesWhileShown", () => {
  let frames: FrameRequestCallback[] = [];
  let visibility: DocumentVisibilityState = "visible";
  const show = (state: DocumentVisibilityState) => {
    visibility = state;
    document.dispatchEvent(new Event("visibilitychange"));
  };
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  function setUp() {
    frames = [];
    visibility = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", () => (frames = []));
  }

  it("draws on every frame while shown, none while hidden, and again once shown", () => {
    setUp();
    const draw = vi.fn();
    const stop = framesWhileShown(draw);
    frames.shift()!(16);
    frames.shift()!(32);
    expect(draw.mock.calls).toEqual([[16], [32]]);
    show("hidden");
    expect(frames).toHaveLength(0);
    show("hidden");
    expect(frames).toHaveLength(0);
    show("visible");
    show("visible");
    expect(frames).toHaveLength(1);
    frames.shift()!(900);
    expect(draw).toHaveBeenLastCalledWith(900);
    stop();
    expect(frames).toHaveLength(0);
    show("visible");
    expect(frames).toHaveLength(0);
  });

  it("asks for nothing when it starts on a hidden page", () => {
    setUp();
    visibility = "hidden";
    const stop = framesWhileShown(vi.fn());
    expect(frames).toHaveLength(0);
    show("visible");
    expect(frames).toHaveLength(1);
    stop();
  });
});
