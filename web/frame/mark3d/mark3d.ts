// The live 3D mark: a WebGL2 renderer of one full-canvas triangle. Where the bead sits
// lives beside it in geometry.ts, which stills use without loading the renderer.

import { FRAGMENT_SHADER, VERTEX_SHADER } from "./shader";
import { isSoftwareRenderer, loseContext, rendererName, timeFrame } from "./softwareGl";

export { MARK3D, MARK3D_POSE, liveCanvasBox, mark3dWidth } from "./geometry";

export type Mark3DPose = { turn?: number; tilt?: number; sideways?: number; lengthwise?: number; alpha?: number };

export type Mark3DRenderer = {
  /** Backing store follows the CSS size × device pixel ratio (capped at 2). */
  size(cssPx: number): void;
  render(pose?: Mark3DPose): void;
  /** Draws `pose` and tells whether the CPU drew it (by the renderer's name, or by how long it took). */
  drawsInSoftware(pose?: Mark3DPose): boolean;
  destroy(): void;
  /** Destroys the renderer and gives its context back; this canvas draws no more. */
  release(): void;
};

/** Backing pixels for a CSS size: device pixel ratio capped at 2, at least one pixel. */
export function backingSize(cssPx: number, dpr: number | undefined): number {
  return Math.max(1, Math.round(cssPx * Math.min(dpr || 1, 2)));
}

/** A compiled shader, or null (its info log goes to the console as a warning). */
export function compileShader(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    console.warn(gl.getShaderInfoLog(shader));
    gl.deleteShader(shader);
    return null;
  }
  return shader;
}

/** A linked program with the vertex position at attribute 0, or null when linking fails. */
export function linkProgram(gl: WebGL2RenderingContext, vs: WebGLShader, fs: WebGLShader): WebGLProgram | null {
  const program = gl.createProgram();
  if (!program) return null;
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.bindAttribLocation(program, 0, "aPos");
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    gl.deleteProgram(program);
    return null;
  }
  return program;
}

/** A vertex array holding 2-D positions at attribute 0; drawn with TRIANGLES. */
export function positionArray(gl: WebGL2RenderingContext, points: number[]): { vao: WebGLVertexArrayObject | null; buffer: WebGLBuffer | null } {
  const vao = gl.createVertexArray();
  const buffer = gl.createBuffer();
  gl.bindVertexArray(vao);
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(points), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.bindVertexArray(null);
  return { vao, buffer };
}

/** A renderer on the canvas, or null without WebGL2 or when the shaders cannot be built. */
export function createMark3D(canvas: HTMLCanvasElement, shaders = { vertex: VERTEX_SHADER, fragment: FRAGMENT_SHADER }): Mark3DRenderer | null {
  let gl: WebGL2RenderingContext | null = null;
  try {
    gl = canvas.getContext("webgl2", { alpha: true, premultipliedAlpha: true, antialias: false, depth: false });
  } catch {
    gl = null;
  }
  if (!gl || gl.isContextLost()) return null;

  const vs = compileShader(gl, gl.VERTEX_SHADER, shaders.vertex);
  if (!vs) return null;
  const fs = compileShader(gl, gl.FRAGMENT_SHADER, shaders.fragment);
  if (!fs) {
    gl.deleteShader(vs);
    return null;
  }
  const program = linkProgram(gl, vs, fs);
  if (!program) {
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    return null;
  }
  const u = {
    res: gl.getUniformLocation(program, "uRes"),
    stretch: gl.getUniformLocation(program, "uStretch"),
    turn: gl.getUniformLocation(program, "uTurn"),
    tilt: gl.getUniformLocation(program, "uTilt"),
    alpha: gl.getUniformLocation(program, "uAlpha"),
  };
  // One triangle that covers the whole viewport.
  const { vao, buffer } = positionArray(gl, [-1, -1, 3, -1, -1, 3]);

  let backing = -1;
  const ctx = gl;
  const renderer: Mark3DRenderer = {
    size(cssPx) {
      const px = backingSize(cssPx, globalThis.devicePixelRatio);
      if (px === backing) return;
      backing = px;
      canvas.width = px;
      canvas.height = px;
      canvas.style.width = `${cssPx}px`;
      canvas.style.height = `${cssPx}px`;
    },
    render({ turn = 0, tilt = 0, sideways = 1, lengthwise = 1, alpha = 1 } = {}) {
      ctx.viewport(0, 0, canvas.width, canvas.height);
      ctx.clearColor(0, 0, 0, 0);
      ctx.clear(ctx.COLOR_BUFFER_BIT);
      ctx.useProgram(program);
      ctx.uniform2f(u.res, canvas.width, canvas.height);
      ctx.uniform2f(u.stretch, sideways, lengthwise);
      ctx.uniform1f(u.turn, turn);
      ctx.uniform1f(u.tilt, tilt);
      ctx.uniform1f(u.alpha, alpha);
      ctx.bindVertexArray(vao);
      ctx.drawArrays(ctx.TRIANGLES, 0, 3);
      ctx.bindVertexArray(null);
    },
    drawsInSoftware(pose) {
      const ms = timeFrame(ctx, () => renderer.render(pose));
      return isSoftwareRenderer(rendererName(ctx), ms);
    },
    destroy() {
      ctx.deleteBuffer(buffer);
      ctx.deleteVertexArray(vao);
      ctx.deleteProgram(program);
      ctx.deleteShader(vs);
      ctx.deleteShader(fs);
    },
    release() {
      renderer.destroy();
      loseContext(ctx);
    },
  };
  return renderer;
}
