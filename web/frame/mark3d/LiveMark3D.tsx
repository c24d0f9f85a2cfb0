"use client";

import { useEffect, useRef } from "react";
import { MARK3D_POSE, createMark3D, liveCanvasBox, mark3dWidth } from "./mark3d";
import { Mark3DImage } from "./Mark3DImage";
import { framesWhileShown } from "./softwareGl";

export type LiveMark3DProps = { size: number; className?: string };

/** The pose of the gentle sway, `elapsed` ms after the start. */
export function swayPose(elapsed: number) {
  return { turn: 0.25 + 0.35 * Math.sin(elapsed / 1800), tilt: 0.05 + 0.06 * Math.sin(elapsed / 2600) };
}

/** The still mark with a live, swaying canvas laid exactly over it once WebGL2 draws. */
export function LiveMark3D({ size, className }: LiveMark3DProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const box = liveCanvasBox(size);
  const side = box.side;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const renderer = createMark3D(canvas);
    if (!renderer) return; // the still stays
    renderer.size(side);
    // The first frame is the standard pose, which is also where the sway starts.
    if (renderer.drawsInSoftware(MARK3D_POSE)) {
      // Swaying on the CPU would keep a core busy: the still shows this very pose.
      renderer.release();
      return;
    }
    canvas.setAttribute("data-live", "");
    if (window.matchMedia("(prefers-reduced-motion: reduce)").matches) return () => renderer.destroy();
    const start = performance.now();
    const stop = framesWhileShown((now) => renderer.render(swayPose(now - start)));
    return () => {
      stop();
      renderer.destroy();
    };
  }, [side]);

  return (
    <span
      className={className ? `mark3d ${className}` : "mark3d"}
      aria-hidden="true"
      style={{ width: mark3dWidth(size), height: size }}
    >
      <Mark3DImage size={size} className="mark3d-still" />
      <canvas
        ref={canvasRef}
        className="mark3d-live"
        style={{ width: side, height: side, left: box.left, top: box.top }}
      />
    </span>
  );
}
