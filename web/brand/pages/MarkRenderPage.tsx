"use client";

import { useEffect, useRef } from "react";
import { MARK3D_POSE, createMark3D } from "@/frame/mark3d/mark3d";
import { readRenderQuery } from "./renderQuery";

/** /brand/3d/render: only the mark, in its standard pose, on a transparent page (a capture target). */
export function MarkRenderPage() {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const { box, pad } = readRenderQuery(window.location.search);
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";
    canvas.style.left = `${pad}px`;
    canvas.style.top = `${pad}px`;
    const renderer = createMark3D(canvas);
    if (!renderer) {
      // The page's one sign of failure, for whoever captures it.
      document.title = "no-webgl";
      return;
    }
    renderer.size(box);
    let frame = 0;
    const draw = () => {
      renderer.render(MARK3D_POSE);
      frame = requestAnimationFrame(draw);
    };
    draw();
    return () => {
      cancelAnimationFrame(frame);
      renderer.destroy();
    };
  }, []);

  return <canvas ref={canvasRef} style={{ position: "fixed" }} />;
}
