import type { SpaceKind } from "../landing/content";
import { DemoAvatar, Stack } from "./ChatPieces";
import d from "./demos.module.css";
import { LockIcon, MegaphoneIcon, PinIcon } from "./icons";
import { CROWD, PEOPLE, personStyle } from "./people";

function Duet() {
  return (
    <>
      <div className={d.pair}>
        <div className={d.face}>
          <DemoAvatar who="tilde" size={38} />
          Tilde
        </div>
        <div className={d.privateLine}>
          <span>
            <LockIcon /> Private
          </span>
        </div>
        <div className={d.face}>
          <DemoAvatar who="you" size={38} />
          You
        </div>
      </div>
      <div className={`${d.bub} ${d.miniBub} ${d.duetA}`} style={PEOPLE.tilde.style}>
        Got a minute?
      </div>
      <div className={`${d.bub} ${d.miniBub} ${d.duetB}`} data-mine="" style={PEOPLE.you.style}>
        Always — what’s up?
      </div>
    </>
  );
}

function Loop() {
  return (
    <>
      <div className={d.miniHead}>
        <span className={d.miniIcon} style={PEOPLE.tilde.style}>
          #
        </span>
        <b>Design team</b>
        <Stack who={["tilde", "oskar", "brenna", "you"]} size={20} />
      </div>
      <div className={d.miniPin}>
        <PinIcon /> On the table · Launch plan, due Friday
      </div>
      <div className={d.miniRow}>
        <DemoAvatar who="oskar" size={22} />
        <div className={`${d.bub} ${d.miniBub}`} style={PEOPLE.oskar.style}>
          First draft is up for review
        </div>
      </div>
      <div className={d.miniThread}>
        <Stack who={["tilde", "brenna"]} size={16} />3 replies
      </div>
    </>
  );
}

function Commons() {
  return (
    <>
      <div className={d.miniHead}>
        <span className={d.miniIcon} style={personStyle("#1F6BFF", "#A855F7")}>
          <MegaphoneIcon />
        </span>
        <b>Commons</b>
        <span className={d.miniCount}>Everyone · 240</span>
      </div>
      <div className={d.miniRow}>
        <DemoAvatar who="brenna" size={22} />
        <div className={`${d.bub} ${d.miniBub}`} style={PEOPLE.brenna.style}>
          🎉 Best term yet, team!
        </div>
      </div>
      <div className={d.miniReacts}>
        <span className={d.bump}>🎉 48</span>
        <span>👏 31</span>
        <span>❤️ 22</span>
      </div>
      <div className={d.crowd}>
        <span className={d.stack}>
          {CROWD.map(([initial, a, b]) => (
            <span key={initial} className={d.av} style={{ ...personStyle(a, b), width: 22, height: 22, fontSize: 9.5 }}>
              {initial}
            </span>
          ))}
        </span>
        +233 here
      </div>
    </>
  );
}

/** A small picture of one kind of space, at the top of its card. */
export function SpaceArt({ kind }: { kind: SpaceKind }) {
  return (
    <div className={d.art} aria-hidden="true" data-art={kind}>
      {kind === "duet" ? <Duet /> : kind === "loop" ? <Loop /> : <Commons />}
    </div>
  );
}
