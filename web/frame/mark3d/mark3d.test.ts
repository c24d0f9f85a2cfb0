// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { MARK3D, backingSize, createMark3D, liveCanvasBox, mark3dWidth } from "./mark3d";
import { mark3dStill } from "./Mark3DImage";

/** A recording stand-in for a WebGL2 context; `fail` makes one stage fail. */
function fakeGl(fail?: "vertex" | "fragment" | "link" | "lost") {
  const calls: string[] = [];
  const uniforms: Record<string, unknown> = {};
  let shaderType = 0;
  const gl = {
    VERTEX_SHADER: 1,
    FRAGMENT_SHADER: 2,
    COMPILE_STATUS: 3,
    LINK_STATUS: 4,
    ARRAY_BUFFER: 5,
    STATIC_DRAW: 6,
    FLOAT: 7,
    TRIANGLES: 8,
    COLOR_BUFFER_BIT: 9,
    isContextLost: () => fail === "lost",
    createShader: (type: number) => ({ type }),
    shaderSource: () => {},
    compileShader: (s: { type: number }) => {
      shaderType = s.type;
    },
    getShaderParameter: () => !((fail === "vertex" && shaderType === 1) || (fail === "fragment" && shaderType === 2)),
    getShaderInfoLog: () => `ERROR: 0:1: bad ${shaderType === 1 ? "vertex" : "fragment"}`,
    createProgram: () => ({}),
    attachShader: () => {},
    bindAttribLocation: (_: unknown, loc: number, name: string) => calls.push(`bind ${name}@${loc}`),
    linkProgram: () => {},
    getProgramParameter: () => fail !== "link",
    getUniformLocation: (_: unknown, name: string) => name,
    createVertexArray: () => ({}),
    createBuffer: () => ({}),
    bindVertexArray: () => {},
    bindBuffer: () => {},
    bufferData: (_: number, data: Float32Array) => calls.push(`triangle ${[...data].join(",")}`),
    enableVertexAttribArray: () => {},
    vertexAttribPointer: () => {},
    viewport: (...a: number[]) => calls.push(`viewport ${a.join(",")}`),
    clearColor: () => {},
    clear: () => calls.push("clear"),
    useProgram: () => {},
    uniform2f: (n: string, a: number, b: number) => (uniforms[n] = [a, b]),
    uniform1f: (n: string, a: number) => (uniforms[n] = a),
    drawArrays: (_: number, first: number, count: number) => calls.push(`draw ${first},${count}`),
    deleteShader: () => calls.push("delete shader"),
    deleteProgram: () => calls.push("delete program"),
    deleteBuffer: () => calls.push("delete buffer"),
    deleteVertexArray: () => calls.push("delete vao"),
    renderer: "llvmpipe (LLVM 15.0.6, 256 bits)",
    getExtension: (name: string) =>
      name === "WEBGL_debug_renderer_info" ? { UNMASKED_RENDERER_WEBGL: 99 } : name === "WEBGL_lose_context" ? { loseContext: () => calls.push("lose") } : null,
    getParameter(p: number) {
      return p === 99 ? this.renderer : null;
    },
    readPixels: () => calls.push("read pixel"),
  };
  return { gl, calls, uniforms };
}

function canvasWith(gl: unknown) {
  const canvas = document.createElement("canvas");
  const getContext = vi.fn(() => gl);
  canvas.getContext = getContext as unknown as typeof canvas.getContext;
  return { canvas, getContext };
}

afterEach(() => {
  vi.restoreAllMocks();
  window.devicePixelRatio = 1;
});

describe("MARK3D box", () => {
  it("places the bead's box in the square canvas", () => {
    expect(MARK3D.width).toBeCloseTo(0.568421052631579, 15);
    expect(MARK3D.height).toBeCloseTo(0.7631578947368421, 15);
    expect(MARK3D.bottom).toBeCloseTo(0.8842105263157894, 15);
  });

  it.each([
    [56, 42],
    [30, 22],
    [60, 45],
    [512, 381],
  ])("a still %i px high is %i px wide", (size, width) => {
    expect(mark3dWidth(size)).toBe(width);
  });

  it("lays a size-60 live canvas about 78.6 px square, 16.8 px left and 9.5 px above the span", () => {
    const box = liveCanvasBox(60);
    expect(box.side).toBeCloseTo(78.62, 2);
    expect(box.left).toBeCloseTo(-16.81, 2);
    expect(box.top).toBeCloseTo(-9.52, 2);
  });

  it.each([
    [100, 3, 200],
    [100.2, 3, 200],
    [100, 1.5, 150],
    [100, undefined, 100],
    [100, 0, 100],
    [0.1, 1, 1],
    [-5, 2, 1],
  ])("backing size of %s css px at ratio %s is %i", (css, dpr, px) => {
    expect(backingSize(css, dpr)).toBe(px);
  });
});

describe("createMark3D", () => {
  it("returns null without WebGL2 or with a lost context", () => {
    expect(createMark3D(canvasWith(null).canvas)).toBeNull();
    expect(createMark3D(canvasWith(fakeGl("lost").gl).canvas)).toBeNull();
    const throwing = document.createElement("canvas");
    throwing.getContext = (() => {
      throw new Error("no GPU process");
    }) as unknown as typeof throwing.getContext;
    expect(createMark3D(throwing)).toBeNull();
  });

  it("asks for an alpha, premultiplied context without antialiasing or depth", () => {
    const { canvas, getContext } = canvasWith(fakeGl().gl);
    createMark3D(canvas);
    expect(getContext).toHaveBeenCalledWith("webgl2", { alpha: true, premultipliedAlpha: true, antialias: false, depth: false });
  });

  it.each(["vertex", "fragment"] as const)("warns once with the compile log when the %s shader fails", (stage) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(createMark3D(canvasWith(fakeGl(stage).gl).canvas)).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(`ERROR: 0:1: bad ${stage}`);
  });

  it("returns null without a message when linking fails", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(createMark3D(canvasWith(fakeGl("link").gl).canvas)).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  it("draws one covering triangle with the pose's uniforms, defaults for missing fields", () => {
    const { gl, calls, uniforms } = fakeGl();
    const { canvas } = canvasWith(gl);
    const r = createMark3D(canvas)!;
    expect(calls).toContain("bind aPos@0");
    expect(calls).toContain("triangle -1,-1,3,-1,-1,3");
    r.size(50);
    r.render();
    expect(uniforms).toEqual({ uRes: [50, 50], uStretch: [1, 1], uTurn: 0, uTilt: 0, uAlpha: 1 });
    r.render({ turn: 0.25, sideways: 1.2, lengthwise: 0.8, alpha: 0.5 });
    expect(uniforms).toEqual({ uRes: [50, 50], uStretch: [1.2, 0.8], uTurn: 0.25, uTilt: 0, uAlpha: 0.5 });
    expect(calls.filter((c) => c.startsWith("draw"))).toEqual(["draw 0,3", "draw 0,3"]);
    expect(calls).toContain("viewport 0,0,50,50");
    r.destroy();
    expect(calls.filter((c) => c.startsWith("delete")).sort()).toEqual(["delete buffer", "delete program", "delete shader", "delete shader", "delete vao"]);
  });

  it.each([
    ["llvmpipe (LLVM 15.0.6, 256 bits)", true],
    ["Mesa Intel(R) Xe Graphics (TGL GT2)", false],
  ])("draws the first frame and tells whether %s is a software renderer", (name, software) => {
    const { gl, calls, uniforms } = fakeGl();
    gl.renderer = name;
    const r = createMark3D(canvasWith(gl).canvas)!;
    expect(r.drawsInSoftware({ turn: 0.25, tilt: 0.05 })).toBe(software);
    expect(uniforms).toMatchObject({ uTurn: 0.25, uTilt: 0.05 });
    expect(calls.slice(-2)).toEqual(["draw 0,3", "read pixel"]);
  });

  it("lets its context go on release", () => {
    const { gl, calls } = fakeGl();
    createMark3D(canvasWith(gl).canvas)!.release();
    expect(calls.filter((c) => c.startsWith("delete")).length).toBe(5);
    expect(calls.at(-1)).toBe("lose");
  });

  it("sizes the backing store by the capped pixel ratio and touches the canvas only on change", () => {
    window.devicePixelRatio = 3;
    const { canvas } = canvasWith(fakeGl().gl);
    const r = createMark3D(canvas)!;
    r.size(100);
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([200, 200, "100px", "100px"]);
    canvas.style.width = "77px";
    r.size(100.2);
    expect(canvas.style.width).toBe("77px");
    r.size(120);
    expect([canvas.width, canvas.style.width]).toEqual([240, "120px"]);
  });
});

describe("mark3dStill", () => {
  // The small still is 144 px high: twice the height of the largest mark it may serve.
  it.each([
    [20, "/brand/kivo-mark-3d-small.png"],
    [72, "/brand/kivo-mark-3d-small.png"],
    [73, "/brand/kivo-mark-3d.png"],
    [130, "/brand/kivo-mark-3d.png"],
  ])("a mark %i px high shows %s", (size, src) => {
    expect(mark3dStill(size)).toBe(src);
  });
});
