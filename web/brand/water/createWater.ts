// One water surface on a canvas: a half-float height field simulated on the GPU
// (ping-pong state textures), splashes, and a full-resolution render over a scene.

import { backingSize, compileShader, linkProgram, positionArray } from "@/frame/mark3d/mark3d";
import { isSoftwareRenderer, loseContext, rendererName, timeFrame } from "@/frame/mark3d/softwareGl";
import { fixedSteps, gridSize, splashUniforms } from "./geometry";
import { resolveWaterOptions, type WaterOptions } from "./options";
import { WATER_RENDER, WATER_SPLASH, WATER_STEP, WATER_VERTEX } from "./shaders";

export type WaterHandle = {
  /** Adopts the canvas's CSS size; a new grid size starts the water flat and dry. */
  resize(): void;
  /** A dent at (x, y) CSS px; negative strength pushes the water down. */
  addRipple(x: number, y: number, radius: number, strength: number): void;
  setScene(source: TexImageSource): void;
  /** Advances by `dt` ms in fixed steps (at most 12 per call). */
  update(dt: number): void;
  /** Draws the water; `clear` 1 shows the whole scene, 0 only where waves have passed. */
  render(clear?: number): void;
  /** Draws the water and tells whether the CPU drew it (by the renderer's name, or by how long it took). */
  drawsInSoftware(clear?: number): boolean;
  destroy(): void;
  /** Destroys the surface and gives its context back; this canvas draws no more. */
  release(): void;
};

type Program = { program: WebGLProgram; uniform(name: string): WebGLUniformLocation | null };
type Target = { texture: WebGLTexture; framebuffer: WebGLFramebuffer };

function link(gl: WebGL2RenderingContext, vs: WebGLShader, fs: WebGLShader): Program | null {
  const program = linkProgram(gl, vs, fs);
  if (!program) return null;
  const cache = new Map<string, WebGLUniformLocation | null>();
  return {
    program,
    uniform(name) {
      if (!cache.has(name)) cache.set(name, gl.getUniformLocation(program, name));
      return cache.get(name)!;
    },
  };
}

function stateTarget(gl: WebGL2RenderingContext, width: number, height: number): Target {
  const texture = gl.createTexture()!;
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16F, width, height, 0, gl.RGBA, gl.HALF_FLOAT, null);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  const framebuffer = gl.createFramebuffer()!;
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  return { texture, framebuffer };
}

/** A water surface on `canvas`, or null where WebGL2 or a float colour buffer is missing. */
export function createWater(canvas: HTMLCanvasElement, options: WaterOptions = {}): WaterHandle | null {
  const o = resolveWaterOptions(options);
  let gl: WebGL2RenderingContext | null = null;
  try {
    gl = canvas.getContext("webgl2", { alpha: false, antialias: false, depth: false, stencil: false, powerPreference: "low-power" });
  } catch {
    gl = null;
  }
  if (!gl || gl.isContextLost()) return null;
  if (!gl.getExtension("EXT_color_buffer_float") && !gl.getExtension("EXT_color_buffer_half_float")) return null;

  const shaders: WebGLShader[] = [];
  const programs: Program[] = [];
  const destroyShaders = (g: WebGL2RenderingContext) => {
    for (const p of programs) g.deleteProgram(p.program);
    for (const s of shaders) g.deleteShader(s);
  };
  const compile = (type: number, source: string) => {
    const shader = compileShader(gl!, type, source);
    if (shader) shaders.push(shader);
    return shader;
  };
  const vs = compile(gl.VERTEX_SHADER, WATER_VERTEX);
  const fragments = [WATER_STEP, WATER_SPLASH, WATER_RENDER].map((src) => compile(gl!.FRAGMENT_SHADER, src));
  for (const fs of fragments) {
    const program = vs && fs ? link(gl, vs, fs) : null;
    if (!program) {
      destroyShaders(gl);
      return null;
    }
    programs.push(program);
  }
  const [stepPass, splashPass, renderPass] = programs;

  // Two triangles over the whole target.
  const { vao, buffer } = positionArray(gl, [-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]);

  const scene = gl.createTexture();
  gl.activeTexture(gl.TEXTURE1);
  gl.bindTexture(gl.TEXTURE_2D, scene);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.activeTexture(gl.TEXTURE0);

  const ctx = gl;
  const stepMs = 1000 / o.speed;
  let grid = { width: 0, height: 0 };
  let css = { width: 0, height: 0 };
  let pair: Target[] = [];
  let carry = 0;

  const dropState = () => {
    for (const t of pair) {
      ctx.deleteTexture(t.texture);
      ctx.deleteFramebuffer(t.framebuffer);
    }
    pair = [];
  };

  /** Adopts the canvas's size; false when a freshly made state framebuffer is incomplete. */
  const adoptSize = (): boolean => {
    css = { width: canvas.clientWidth, height: canvas.clientHeight };
    const dpr = globalThis.devicePixelRatio;
    const bw = backingSize(css.width, dpr);
    const bh = backingSize(css.height, dpr);
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    const next = gridSize(css.width, css.height, o.cells);
    if (next.width === grid.width && next.height === grid.height && pair.length) return true;
    dropState();
    grid = next;
    pair = [stateTarget(ctx, grid.width, grid.height), stateTarget(ctx, grid.width, grid.height)];
    const complete = ctx.checkFramebufferStatus(ctx.FRAMEBUFFER) === ctx.FRAMEBUFFER_COMPLETE;
    ctx.bindFramebuffer(ctx.FRAMEBUFFER, null);
    return complete;
  };

  /** One pass: into the other state texture (then the pair swaps) or onto the canvas. */
  const pass = (p: Program, toCanvas: boolean, uniforms: () => void) => {
    ctx.useProgram(p.program);
    if (toCanvas) {
      ctx.bindFramebuffer(ctx.FRAMEBUFFER, null);
      ctx.viewport(0, 0, canvas.width, canvas.height);
    } else {
      ctx.bindFramebuffer(ctx.FRAMEBUFFER, pair[1].framebuffer);
      ctx.viewport(0, 0, grid.width, grid.height);
    }
    ctx.activeTexture(ctx.TEXTURE0);
    ctx.bindTexture(ctx.TEXTURE_2D, pair[0].texture);
    ctx.uniform1i(p.uniform("uState"), 0);
    uniforms();
    ctx.bindVertexArray(vao);
    ctx.drawArrays(ctx.TRIANGLES, 0, 6);
    ctx.bindVertexArray(null);
    if (!toCanvas) pair = [pair[1], pair[0]];
  };

  if (!adoptSize()) {
    dropState();
    ctx.deleteTexture(scene);
    ctx.deleteBuffer(buffer);
    ctx.deleteVertexArray(vao);
    destroyShaders(ctx);
    return null;
  }

  const handle: WaterHandle = {
    resize() {
      adoptSize();
    },
    addRipple(x, y, radius, strength) {
      if (css.width === 0 || css.height === 0) return;
      const s = splashUniforms(x, y, radius, css.width, css.height);
      pass(splashPass, false, () => {
        ctx.uniform2f(splashPass.uniform("uCenter"), s.center[0], s.center[1]);
        ctx.uniform1f(splashPass.uniform("uRadius"), s.radius);
        ctx.uniform1f(splashPass.uniform("uStrength"), strength);
        ctx.uniform1f(splashPass.uniform("uAspect"), s.aspect);
      });
    },
    setScene(source) {
      ctx.activeTexture(ctx.TEXTURE1);
      ctx.bindTexture(ctx.TEXTURE_2D, scene);
      // Flipped so the scene's v runs upward like the simulation's.
      ctx.pixelStorei(ctx.UNPACK_FLIP_Y_WEBGL, true);
      ctx.texImage2D(ctx.TEXTURE_2D, 0, ctx.RGBA, ctx.RGBA, ctx.UNSIGNED_BYTE, source);
      ctx.pixelStorei(ctx.UNPACK_FLIP_Y_WEBGL, false);
      ctx.activeTexture(ctx.TEXTURE0);
    },
    update(dt) {
      const r = fixedSteps(carry, dt, stepMs);
      carry = r.carry;
      for (let i = 0; i < r.steps; i++) {
        pass(stepPass, false, () => {
          ctx.uniform2f(stepPass.uniform("uTexel"), 1 / grid.width, 1 / grid.height);
          ctx.uniform1f(stepPass.uniform("uDamping"), o.damping);
          ctx.uniform1f(stepPass.uniform("uWetGain"), o.wetGain);
        });
      }
    },
    render(clear = 1) {
      pass(renderPass, true, () => {
        ctx.uniform2f(renderPass.uniform("uTexel"), 1 / grid.width, 1 / grid.height);
        ctx.uniform1f(renderPass.uniform("uSlope"), o.slope);
        ctx.uniform1f(renderPass.uniform("uRefract"), o.refract);
        ctx.uniform1f(renderPass.uniform("uClear"), clear);
        ctx.uniform1i(renderPass.uniform("uScene"), 1);
      });
    },
    drawsInSoftware(clear) {
      const ms = timeFrame(ctx, () => handle.render(clear));
      return isSoftwareRenderer(rendererName(ctx), ms);
    },
    destroy() {
      dropState();
      ctx.deleteTexture(scene);
      ctx.deleteBuffer(buffer);
      ctx.deleteVertexArray(vao);
      destroyShaders(ctx);
    },
    release() {
      handle.destroy();
      loseContext(ctx);
    },
  };
  return handle;
}
