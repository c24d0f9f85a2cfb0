"use client";

import { useEffect, useRef } from "react";
import { MARK3D, createMark3D } from "@/frame/mark3d/mark3d";
import { framesWhileShown } from "@/frame/mark3d/softwareGl";
import { dragStep, idleStep, type TurntablePose } from "./turntable";

export type MarkTurntableProps = {
  /** Side of the square canvas, CSS px. */
  box: number;
  /** Milliseconds added to the sway clock, so neighbours sway out of step. */
  phase?: number;
};

/** The live 3D mark on a shadow, swaying by itself and turned by dragging. */
export function MarkTurntable({ box, phase = 0 }: MarkTurntableProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const renderer = createMark3D(canvas);
    if (!renderer) return; // only the shadow shows
    renderer.size(box);
    const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    let pose: TurntablePose = { turn: 0, tilt: 0 };
    let dragging = false;
    let last = { x: 0, y: 0 };
    const start = performance.now();
    // Swaying on the CPU would keep a core busy: there the mark rests and turns only when dragged.
    const software = renderer.drawsInSoftware(pose);
    const draw = () => {
      if (!dragging && !still && !software) pose = idleStep(pose, performance.now() - start + phase);
      renderer.render(pose);
    };
    // Without the loop a drag draws on the next frame, once however many moves came.
    let pending = 0;
    const drawSoon = () => {
      pending ||= requestAnimationFrame(() => {
        pending = 0;
        draw();
      });
    };
    const down = (e: PointerEvent) => {
      dragging = true;
      last = { x: e.clientX, y: e.clientY };
      canvas.setPointerCapture?.(e.pointerId);
    };
    const move = (e: PointerEvent) => {
      if (!dragging) return;
      pose = dragStep(pose, e.clientX - last.x, e.clientY - last.y);
      last = { x: e.clientX, y: e.clientY };
      if (software) drawSoon();
    };
    const up = () => {
      dragging = false;
    };
    canvas.addEventListener("pointerdown", down);
    canvas.addEventListener("pointermove", move);
    canvas.addEventListener("pointerup", up);
    canvas.addEventListener("pointercancel", up);
    const stop = software ? () => {} : framesWhileShown(draw);
    return () => {
      stop();
      cancelAnimationFrame(pending);
      canvas.removeEventListener("pointerdown", down);
      canvas.removeEventListener("pointermove", move);
      canvas.removeEventListener("pointerup", up);
      canvas.removeEventListener("pointercancel", up);
      renderer.destroy();
    };
  }, [box, phase]);

  const foot = box * MARK3D.width;
  return (
    <div className="relative grid place-items-center" style={{ width: box, height: box }}>
      <div
        className="absolute rounded-full"
        style={{
          width: foot * 1.05,
          height: foot * 0.2,
          top: box * MARK3D.bottom - foot * 0.06,
          background: "radial-gradient(closest-side, rgb(14 40 110 / .22), transparent)",
        }}
      />
      <canvas ref={canvasRef} data-turntable="" className="relative cursor-grab touch-none active:cursor-grabbing" />
    </div>
  );
}
