import { vi } from "vitest";

/**
 * A stand-in for the 3D mark's renderer: it records what it is asked to draw, and its first
 * frame reports a software renderer while `gl.software` is set.
 */
export function fakeMark3d() {
  const gl = { software: false };
  const renderer = {
    size: vi.fn(),
    render: vi.fn(),
    drawsInSoftware: vi.fn((pose?: unknown) => {
      renderer.render(pose);
      return gl.software;
    }),
    destroy: vi.fn(),
    release: vi.fn(),
  };
  return { gl, renderer };
}
