"use client";

import { useCallback, useRef, useState } from "react";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import type { WaterHandle } from "../water/createWater";
import { FINALE_WATER, OPENING_WATER } from "../water/options";
import { paintFinale, paintOpening } from "../water/scene/painters";
import { delayStyle } from "./content";
import { DetailsSection } from "./DetailsSection";
import { Hero } from "./Hero";
import { IntroSplash, type Stage } from "./IntroSplash";
import s from "./landing.module.css";
import { Flyer, LandingNav } from "./LandingNav";
import { OpenKivoLink } from "./OpenKivoLink";
import { Pond } from "./Pond";
import c from "./sections.module.css";
import { Band, PrivacySection, SpacesSection } from "./Sections";
import { useDocking } from "./useDocking";
import { useReveal } from "./useReveal";

/** /landing: the marketing page. Everything here is local: no backend, no outside requests. */
export function Landing() {
  const [stage, setStage] = useState<Stage>("intro");
  const [heroOn, setHeroOn] = useState(false);
  const openingWater = useRef<WaterHandle | null>(null);
  const heroWater = useRef<WaterHandle | null>(null);
  const finaleWater = useRef<WaterHandle | null>(null);
  const clear = useRef(0);
  const page = useRef<HTMLDivElement>(null);
  const nav = useRef<HTMLElement>(null);
  const navBrand = useRef<HTMLAnchorElement>(null);
  const flyer = useRef<HTMLDivElement>(null);

  const startHero = useCallback(() => setHeroOn(true), []);
  useDocking({ page, nav, navBrand, flyer }, startHero);
  useReveal();

  const replay = () => {
    window.scrollTo({ top: 0, behavior: "instant" });
    setStage("intro");
  };
  const live = stage === "done";

  return (
    <div ref={page} className={s.page} data-stage={stage} data-hero={heroOn ? "" : undefined}>
      {stage !== "done" && <IntroSplash setStage={setStage} waterRef={openingWater} clearRef={clear} />}
      <LandingNav navRef={nav} brandRef={navBrand} />
      <Flyer flyerRef={flyer} />
      <main>
        <Pond id="top" opening className={s.opening} paint={paintOpening} options={OPENING_WATER} waterRef={openingWater} clearRef={clear} live={live}>
          {(fallback) => (
            <>
              <div data-water-text="" className={`${s.lockup} ${fallback ? s.lockupDry : s.lockupWet}`} aria-hidden="true">
                <Mark3DImage size={30} className={s.lockupMark} data-mark="" />
                <span className="brand-word" data-word="">
                  kivo
                </span>
              </div>
              <div className={s.openingHint}>
                <span>Tap the water · scroll to dive in</span>
                <span className={s.scrollCue} aria-hidden="true" />
              </div>
            </>
          )}
        </Pond>
        <Hero on={heroOn} waterRef={heroWater} />
        <Band />
        <SpacesSection />
        <PrivacySection />
        <DetailsSection />
        <Pond className={c.finale} paint={paintFinale} options={FINALE_WATER} waterRef={finaleWater} live={live} ambient={3600} welcome>
          {(fallback) => (
            <>
              <p className={c.kicker} data-reveal="">
                Tap anywhere to make a kivo
              </p>
              <h2 className={c.giant}>
                <span data-water-text="" className={fallback ? c.giantInk : c.giantWet}>
                  kivo
                </span>
              </h2>
              <p className={c.finaleText} data-reveal="" style={delayStyle(160)}>
                Your team is already talking. Pull up a chair.
              </p>
              <div data-reveal="" style={delayStyle(240)}>
                <OpenKivoLink />
              </div>
            </>
          )}
        </Pond>
      </main>
      <footer className={c.footer}>
        <div className={c.footBrand}>
          <Mark3DImage size={24} />
          <span className="brand-word">kivo</span>
        </div>
        <p className={c.footNote}>Conversation for your team, sealed end to end.</p>
        <button type="button" className={c.replay} onClick={replay}>
          <span aria-hidden="true">↺</span> Replay the kivo
        </button>
      </footer>
    </div>
  );
}
