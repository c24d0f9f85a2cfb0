"use client";

import { useCallback, useEffect, useRef, useState, type PointerEvent, type ReactNode, type RefObject } from "react";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import type { WaterHandle } from "../water/createWater";
import type { WaterOptions } from "../water/options";
import { WaterSurface, type ScenePainter } from "../water/WaterSurface";
import s from "./landing.module.css";
import { prefersReducedMotion } from "./motionPref";
import { ambientSpot, keepNewest, splashRipple } from "./splashes";

export type PondProps = {
  id?: string;
  opening?: boolean;
  className: string;
  paint: ScenePainter;
  options: WaterOptions;
  waterRef: RefObject<WaterHandle | null>;
  clearRef?: RefObject<number>;
  /** Taps and timed splashes only while live. */
  live: boolean;
  /** Period of ambient splashes while in view, ms. */
  ambient?: number;
  /** One big splash on the giant word the first time the pond comes into view. */
  welcome?: boolean;
  /** The content, told whether the water has fallen back to plain page content. */
  children: (fallback: boolean) => ReactNode;
};

type Splash = { id: number; x: number; y: number };

/** A section over water that answers taps with a falling mark and a splash. */
export function Pond({ id, opening, className, paint, options, waterRef, clearRef, live, ambient, welcome, children }: PondProps) {
  const sectionRef = useRef<HTMLElement>(null);
  const [fallback, setFallback] = useState(false);
  const [splashes, setSplashes] = useState<Splash[]>([]);
  const nextId = useRef(0);
  const onFallback = useCallback(() => setFallback(true), []);

  const splash = useCallback(
    (x: number, y: number, big = false) => {
      const id = nextId.current++;
      setSplashes((list) => keepNewest([...list, { id, x, y }]));
      // The ripple comes as the falling mark touches the water; these timers outlive the
      // section harmlessly (no surface, nothing changes).
      setTimeout(() => {
        const r = splashRipple(big);
        waterRef.current?.addRipple(x, y, r.radius, r.strength);
      }, 400);
      setTimeout(() => setSplashes((list) => list.filter((sp) => sp.id !== id)), 700);
    },
    [waterRef],
  );

  const onPointerDown = (e: PointerEvent<HTMLElement>) => {
    if (!live || prefersReducedMotion()) return;
    if ((e.target as Element).closest("a, button")) return;
    const box = e.currentTarget.getBoundingClientRect();
    splash(e.clientX - box.left, e.clientY - box.top);
  };

  useEffect(() => {
    const section = sectionRef.current;
    if (!section || !live || !(ambient || welcome) || prefersReducedMotion()) return;
    let inView = false;
    let welcomed = false;
    const seen = new IntersectionObserver(
      ([entry]) => {
        inView = entry.isIntersecting;
        if (!inView || !welcome || welcomed) return;
        welcomed = true;
        const word = section.querySelector("[data-water-text]");
        const box = section.getBoundingClientRect();
        const w = word?.getBoundingClientRect();
        if (w) splash(w.left + w.width / 2 - box.left, w.top + w.height / 2 - box.top, true);
      },
      { threshold: 0.4 },
    );
    seen.observe(section);
    const timer = ambient
      ? setInterval(() => {
          if (!inView) return;
          const spot = ambientSpot(section.clientWidth, section.clientHeight, Math.random);
          splash(spot.x, spot.y);
        }, ambient)
      : undefined;
    return () => {
      seen.disconnect();
      clearInterval(timer);
    };
  }, [live, ambient, welcome, splash]);

  const classes = [s.pond, className].join(" ");
  return (
    <section ref={sectionRef} id={id} className={classes} data-opening={opening ? "" : undefined} onPointerDown={onPointerDown}>
      <WaterSurface className={s.pondWater} paint={paint} waterRef={waterRef} clearRef={clearRef} options={options} onFallback={onFallback} />
      {splashes.map((sp) => (
        <span key={sp.id} className={s.splash} style={{ left: sp.x, top: sp.y }} aria-hidden="true">
          <Mark3DImage size={34} className={s.splashKivo} />
        </span>
      ))}
      {children(fallback)}
    </section>
  );
}
