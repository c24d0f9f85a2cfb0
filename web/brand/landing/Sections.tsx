import { Fragment, type ReactNode } from "react";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import { SealPipeline } from "../demos/SealPipeline";
import { SpaceArt } from "../demos/SpaceArt";
import { BAND_WORDS, PROMISES, SPACE_KINDS, delayStyle } from "./content";
import c from "./sections.module.css";

function BandWords() {
  return (
    <span>
      {BAND_WORDS.map((word) => (
        <Fragment key={word}>
          <b>{word}</b>
          <Mark3DImage size={30} className={c.bandMark} />
        </Fragment>
      ))}
    </span>
  );
}

/** The tilted band of feature words scrolling by. */
export function Band() {
  return (
    <div className={c.bandWrap} aria-hidden="true">
      <div className={c.band}>
        <div className={c.bandTrack}>
          <BandWords />
          <BandWords />
        </div>
      </div>
    </div>
  );
}

export type SectionHeadProps = { kicker: string; before: string; em: string; sub?: string };

/** A section's kicker, headline with its emphasised words, and optional paragraph. */
export function SectionHead({ kicker, before, em, sub }: SectionHeadProps) {
  return (
    <div className={c.sectionHead} data-reveal="">
      <p className={c.kicker}>{kicker}</p>
      <h2 className={c.h2}>
        {before}
        <em>{em}</em>.
      </h2>
      {sub && <p className={c.sub}>{sub}</p>}
    </div>
  );
}

export function SpacesSection() {
  return (
    <section id="spaces" className={c.section}>
      <SectionHead kicker="01 · Spaces" before="Three ways for words to " em="flow" />
      <div className={c.spaces}>
        {SPACE_KINDS.map((space, i) => (
          <div key={space.kind} data-reveal="" style={delayStyle(120 * i)}>
            <article className={c.spaceCard}>
              <SpaceArt kind={space.kind} />
              <h3>{space.name}</h3>
              <p className={c.spaceWho}>{space.who}</p>
              <p>{space.text}</p>
            </article>
          </div>
        ))}
      </div>
    </section>
  );
}

export function PrivacySection() {
  return (
    <section id="privacy" className={c.dark}>
      <div className={c.darkGlow} aria-hidden="true" />
      <div className={c.section}>
        <SectionHead
          kicker="02 · Privacy"
          before="Sealed before it "
          em="leaves your hand"
          sub="Every message, file and note remark is encrypted on your device. What reaches the server is a sealed kivo that only the people in the conversation can open."
        />
        <div data-reveal="" style={delayStyle(120)}>
          <SealPipeline />
        </div>
        <ul className={c.promises}>
          {PROMISES.map((promise, i) => (
            <li key={promise.title} data-reveal="" style={delayStyle(120 * i)}>
              <b>{promise.title}</b>
              {promise.text}
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}

export type BentoCardProps = { span: 2 | 3 | 4; index: number; title: string; text: string; children: ReactNode };

/** One card of the Details grid: a working demonstration above its title and text. */
export function BentoCard({ span, index, title, text, children }: BentoCardProps) {
  const spanClass = { 2: c.span2, 3: c.span3, 4: c.span4 }[span];
  return (
    <div className={spanClass} data-reveal="" style={delayStyle(90 * index)}>
      <article className={c.card}>
        <div className={c.cardDemo}>{children}</div>
        <h3>{title}</h3>
        <p>{text}</p>
      </article>
    </div>
  );
}
