"use client";

import { useEffect, useRef, type RefObject } from "react";
import { backingSize } from "@/frame/mark3d/mark3d";
import { createWater, type WaterHandle } from "./createWater";
import type { WaterOptions } from "./options";
import { FIRST_FRAME_MS, MAX_FRAME_MS, nextDripAt, randomDrip } from "./motion";

/** Paints the scene under the water, in CSS px, from markers around the water canvas. */
export type ScenePainter = (ctx: CanvasRenderingContext2D, width: number, height: number, water: HTMLCanvasElement) => void;

export type WaterSurfaceProps = {
  className?: string;
  paint: ScenePainter;
  /** Holds the surface's handle while it lives, null after. */
  waterRef?: RefObject<WaterHandle | null>;
  /** The clear amount, 0 (only wet places show the scene) to 1 (all of it). */
  clearRef?: RefObject<number>;
  /** Mean period of ambient drips, ms. */
  ambient?: number;
  options?: WaterOptions;
  /** Called once when the surface cannot run (no WebGL2 or float colour buffer). */
  onFallback?: () => void;
};

/** A canvas of simulated water over a painted scene; blank where WebGL2 is missing or draws in software. */
export function WaterSurface({ className, paint, waterRef, clearRef, ambient, options = {}, onFallback }: WaterSurfaceProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const { cells, slope, refract, damping, wetGain, speed } = options;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const water = createWater(canvas, { cells, slope, refract, damping, wetGain, speed });
    if (!water) {
      onFallback?.();
      return;
    }
    // Water simulated on the CPU would keep a core busy for a backdrop: the page's flat
    // stand-in shows instead, as without WebGL2, and the context's memory goes.
    if (water.drawsInSoftware()) {
      water.release();
      onFallback?.();
      return;
    }
    if (waterRef) waterRef.current = water;
    const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    const clear = () => (still ? 1 : (clearRef?.current ?? 1));

    let live = true;
    const scene = document.createElement("canvas");
    const repaint = () => {
      if (!live) return;
      const w = canvas.clientWidth;
      const h = canvas.clientHeight;
      scene.width = backingSize(w, globalThis.devicePixelRatio);
      scene.height = backingSize(h, globalThis.devicePixelRatio);
      const g = scene.getContext("2d");
      if (g) {
        const ratio = Math.min(globalThis.devicePixelRatio || 1, 2);
        g.setTransform(ratio, 0, 0, ratio, 0, 0);
        paint(g, w, h, canvas);
      }
      water.resize();
      water.setScene(scene);
      water.render(clear());
    };
    repaint();
    document.fonts?.ready.then(repaint);
    const sizes = new ResizeObserver(repaint);
    sizes.observe(canvas);

    let frame = 0;
    let last = -1;
    let dripAt = -1;
    const tick = (now: number) => {
      const dt = last < 0 ? FIRST_FRAME_MS : Math.min(MAX_FRAME_MS, now - last);
      last = now;
      if (ambient && now >= dripAt) {
        if (dripAt >= 0) {
          const d = randomDrip(canvas.clientWidth, canvas.clientHeight, Math.random);
          water.addRipple(d.x, d.y, d.radius, d.strength);
        }
        dripAt = nextDripAt(now, ambient, Math.random());
      }
      water.update(dt);
      water.render(clear());
      frame = requestAnimationFrame(tick);
    };
    // The loop runs while the surface is on screen and the page is shown.
    let onScreen = false;
    const sync = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      if (onScreen && !still && document.visibilityState !== "hidden") {
        last = -1;
        frame = requestAnimationFrame(tick);
      }
    };
    const view = new IntersectionObserver((entries) => {
      onScreen = Boolean(entries[entries.length - 1]?.isIntersecting);
      sync();
    });
    view.observe(canvas);
    document.addEventListener("visibilitychange", sync);

    return () => {
      live = false;
      cancelAnimationFrame(frame);
      sizes.disconnect();
      view.disconnect();
      document.removeEventListener("visibilitychange", sync);
      if (waterRef) waterRef.current = null;
      water.destroy();
    };
  }, [paint, waterRef, clearRef, ambient, onFallback, cells, slope, refract, damping, wetGain, speed]);

  return <canvas ref={canvasRef} className={className} aria-hidden="true" />;
}
