"use client";

import { useRef, type PointerEvent, type RefObject } from "react";
import type { WaterHandle } from "../water/createWater";
import { HERO_WATER } from "../water/options";
import { paintHero } from "../water/scene/painters";
import { WaterSurface } from "../water/WaterSurface";
import { LoopChatDemo } from "../demos/LoopChatDemo";
import { PHRASES, delayStyle } from "./content";
import s from "./landing.module.css";
import { OpenKivoLink } from "./OpenKivoLink";
import c from "./sections.module.css";
import { farEnough } from "./splashes";
import { TypedPhrase } from "./TypedPhrase";

export type HeroProps = { on: boolean; waterRef: RefObject<WaterHandle | null> };

/** The headline, the lede, the calls to action and the chat, over water that follows the pointer. */
export function Hero({ on, waterRef }: HeroProps) {
  const last = useRef({ x: -10000, y: -10000 });
  const ripple = (e: PointerEvent<HTMLDivElement>, radius: number, strength: number, always: boolean) => {
    const box = e.currentTarget.getBoundingClientRect();
    const x = e.clientX - box.left;
    const y = e.clientY - box.top;
    if (!always && !farEnough(last.current, x, y)) return;
    last.current = { x, y };
    waterRef.current?.addRipple(x, y, radius, strength);
  };

  return (
    <div className={c.heroWrap} onPointerMove={(e) => ripple(e, 24, -0.05, false)} onPointerDown={(e) => ripple(e, 34, -0.28, true)}>
      <WaterSurface className={c.heroWater} paint={paintHero} options={HERO_WATER} ambient={4200} waterRef={waterRef} />
      <header className={c.hero}>
        <div>
          <p className={`${c.eyebrow} ${s.enter}`} style={delayStyle(150)}>
            <span className={c.pulse} /> Team chat, calm by design
          </p>
          <h1 className={c.headline} aria-label={`Kivo ${PHRASES[0]}`}>
            <span className={c.line} aria-hidden="true">
              <span className={c.kivoWord}>Kivo</span>
            </span>
            <span className={`${c.line} ${c.typedLine}`} aria-hidden="true">
              <span>
                <TypedPhrase phrases={PHRASES} running={on} />
              </span>
            </span>
          </h1>
          <p className={`${c.lede} ${s.enter}`} style={delayStyle(380)}>
            One word, a hundred ways to use it — one-to-one in Duets, together in Loops, and all at once in the Commons. Sealed end to end.
          </p>
          <div className={`${c.ctas} ${s.enter}`} style={delayStyle(500)}>
            <OpenKivoLink />
            <a href="#spaces" className={s.secondary}>
              See how it flows <span aria-hidden="true">↓</span>
            </a>
          </div>
        </div>
        <div className={`${c.heroDemo} ${s.enter}`} style={delayStyle(420)} data-water-anchor="">
          <LoopChatDemo running={on} />
        </div>
      </header>
    </div>
  );
}
