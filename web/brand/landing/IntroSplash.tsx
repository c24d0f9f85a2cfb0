"use client";

import { useEffect, useRef, type RefObject } from "react";
import { markMarkup } from "@/frame/brand/mark";
import { createMark3D } from "@/frame/mark3d/mark3d";
import type { WaterHandle } from "../water/createWater";
import { SAFETY_MS, SPLASH_AT, introClear, introFrame, introMarkSize } from "./intro";
import s from "./landing.module.css";
import { prefersReducedMotion } from "./motionPref";

export type Stage = "intro" | "done";

export type IntroSplashProps = {
  setStage: (stage: Stage) => void;
  /** The opening surface, splashed where the mark lands. */
  waterRef: RefObject<WaterHandle | null>;
  /** The opening surface's clear amount, driven from 0 to 1. */
  clearRef: RefObject<number>;
};

const LANDING_SPOT = "[data-opening] [data-water-text] [data-mark]";
const INTRO_MARK = markMarkup("color", "intro");

/** Where the mark lands: the opening lockup's mark, or the window's centre. */
function landingPoint() {
  const el = document.querySelector(LANDING_SPOT);
  if (!el) return { x: window.innerWidth / 2, y: window.innerHeight / 2 };
  const r = el.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

/** The opening: the mark falls into the water, whose rings reveal the lockup; any input skips. */
export function IntroSplash({ setStage, waterRef, clearRef }: IntroSplashProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const flatRef = useRef<SVGSVGElement>(null);
  const shadowRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const flat = flatRef.current;
    const shadow = shadowRef.current;
    if (!canvas || !flat || !shadow) return;
    let frame = 0;
    let finished = false;
    const root = document.documentElement;
    const stop = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      clearRef.current = 1;
      root.style.overflow = "";
    };
    const finish = () => {
      if (finished) return;
      finished = true;
      stop();
      setStage("done");
    };
    const timer = setTimeout(finish, SAFETY_MS);

    if (prefersReducedMotion()) {
      frame = requestAnimationFrame(finish);
      return stop;
    }

    const renderer = createMark3D(canvas);
    (renderer ? flat : canvas).style.display = "none";
    clearRef.current = 0;
    root.style.overflow = "hidden";
    window.scrollTo(0, 0);

    const group = flat.querySelector("[data-kivo]");
    const start = performance.now();
    const times = { splashAt: null as number | null, skipAt: null as number | null };
    const splash = (r: number) => {
      times.splashAt = r;
      const { x, y } = landingPoint();
      waterRef.current?.addRipple(x, y, 0.6 * introMarkSize(window.innerHeight), -0.45);
    };
    const skip = () => {
      if (times.skipAt !== null) return;
      times.skipAt = performance.now() - start;
      if (times.splashAt === null) splash(times.skipAt);
    };

    const tick = (now: number) => {
      const r = now - start;
      if (r >= SPLASH_AT && times.splashAt === null) splash(r);
      const m = introMarkSize(window.innerHeight);
      const { x, y } = landingPoint();
      const f = introFrame(r, x, y, m, times.splashAt);
      if (renderer) {
        renderer.size(f.box);
        renderer.render(f.pose);
        canvas.style.transform = `translate(${f.canvas.x}px, ${f.canvas.y}px)`;
      } else if (group) {
        group.setAttribute("transform", f.flat.transform);
        group.setAttribute("opacity", String(f.flat.opacity));
      }
      shadow.style.width = `${f.shadow.width}px`;
      shadow.style.height = `${f.shadow.height}px`;
      shadow.style.transform = `translate(${f.shadow.x}px, ${f.shadow.y}px) scale(${f.shadow.scale})`;
      shadow.style.opacity = String(f.shadow.opacity);
      const c = introClear(r, times);
      clearRef.current = c.clear;
      if (c.done) finish();
      else frame = requestAnimationFrame(tick);
    };

    const passive = { passive: true } as const;
    window.addEventListener("pointerdown", skip);
    window.addEventListener("keydown", skip);
    window.addEventListener("wheel", skip, passive);
    window.addEventListener("touchmove", skip, passive);
    frame = requestAnimationFrame(tick);
    return () => {
      stop();
      renderer?.destroy();
      window.removeEventListener("pointerdown", skip);
      window.removeEventListener("keydown", skip);
      window.removeEventListener("wheel", skip);
      window.removeEventListener("touchmove", skip);
    };
  }, [setStage, waterRef, clearRef]);

  return (
    <>
      <div className={s.kivoStage} aria-hidden="true">
        <div ref={shadowRef} className={s.kivoShadow} />
        <canvas ref={canvasRef} className={s.kivo3d} />
        <svg ref={flatRef} className={s.kivoFlat}>
          <g data-kivo="" transform="translate(-999 -999)" dangerouslySetInnerHTML={{ __html: INTRO_MARK }} />
        </svg>
      </div>
      <button type="button" className={s.skip}>
        Skip
      </button>
    </>
  );
}
