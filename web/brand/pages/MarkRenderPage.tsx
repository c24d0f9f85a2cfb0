"use client";

import { useEffect, useRef } from "react";
import { MARK3D_POSE, createMark3D } from "@/frame/mark3d/mark3d";
import { readRenderQuery } from "./renderQuery";

/**
 * Sets the document title and keeps it: the router writes the page's metadata title after
 * hydration, which would otherwise undo it. Returns the undo of the watch.
 */
function holdTitle(title: string): () => void {
  const hold = () => {
    if (document.title !== title) document.title = title;
  };
  hold();
  const watch = new MutationObserver(hold);
  watch.observe(document.head, { childList: true, subtree: true, characterData: true });
  return () => watch.disconnect();
}

/** /brand/3d/render: only the mark, in its standard pose, on a transparent page (a capture target). */
export function MarkRenderPage() {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    // The title "no-webgl" is the page's one sign of failure, for whoever captures it.
    const canvas = canvasRef.current;
    if (!canvas) return;
    const { box, pad } = readRenderQuery(window.location.search);
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";
    canvas.style.left = `${pad}px`;
    canvas.style.top = `${pad}px`;
    const renderer = createMark3D(canvas);
    if (!renderer) return holdTitle("no-webgl");
    renderer.size(box);
    // On the CPU every frame of the same pose costs a core for nothing: the first one stays.
    if (renderer.drawsInSoftware(MARK3D_POSE)) return () => renderer.destroy();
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
