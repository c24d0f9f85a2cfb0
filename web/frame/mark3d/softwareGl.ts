// Telling a WebGL context drawn by the CPU from one on a GPU, and running a frame loop
// only while the page is shown. A software renderer animating without end keeps a core
// busy for a picture that could stand still.

/** Renderer names of drivers that draw on the CPU (Mesa's, SwiftShader, Windows' fallback). */
const SOFTWARE_RENDERERS = /llvmpipe|softpipe|lavapipe|swiftshader|software|basic render/i;

/** Where the driver goes unnamed, a first frame slower than this marks it as software. */
export const FRAME_BUDGET_MS = 16;

/** What WebKit answers on every machine, llvmpipe included: no name at all. */
const MASKED_NAMES = new Set(["", "Apple GPU"]);

/** The driver's own renderer name where the browser tells it, else null. */
export function rendererName(gl: WebGL2RenderingContext): string | null {
  try {
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;
    return typeof name === "string" && !MASKED_NAMES.has(name) ? name : null;
  } catch {
    return null;
  }
}

/**
 * True for a CPU renderer: by the driver's name where it is known (a busy GPU is still a
 * GPU), else by a first frame over the budget.
 */
export function isSoftwareRenderer(name: string | null, firstFrameMs: number): boolean {
  return name !== null ? SOFTWARE_RENDERERS.test(name) : firstFrameMs > FRAME_BUDGET_MS;
}

/** Milliseconds `draw` takes until the context has finished it (a one-pixel read waits for it). */
export function timeFrame(gl: WebGL2RenderingContext, draw: () => void): number {
  const start = performance.now();
  draw();
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  return performance.now() - start;
}

/**
 * Gives the context back at once, so a software renderer's memory goes with it, and hides
 * its canvas, where browsers would draw a placeholder for the lost context.
 */
export function loseContext(gl: WebGL2RenderingContext): void {
  gl.getExtension("WEBGL_lose_context")?.loseContext();
  if (gl.canvas instanceof HTMLCanvasElement) gl.canvas.style.visibility = "hidden";
}

/**
 * Calls `draw` on every animation frame while the page is shown; a hidden page asks for
 * none, and showing it again resumes. Returns the stop.
 */
export function framesWhileShown(draw: (now: number) => void): () => void {
  let frame = 0;
  const tick = (now: number) => {
    draw(now);
    frame = requestAnimationFrame(tick);
  };
  const sync = () => {
    cancelAnimationFrame(frame);
    frame = 0;
    if (document.visibilityState !== "hidden") frame = requestAnimationFrame(tick);
  };
  sync();
  document.addEventListener("visibilitychange", sync);
  return () => {
    document.removeEventListener("visibilitychange", sync);
    cancelAnimationFrame(frame);
  };
}
