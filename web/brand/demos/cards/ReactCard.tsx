"use client";

import { useState, type CSSProperties } from "react";
import { PEOPLE, REACT_EMOJI } from "../people";
import d from "../demos.module.css";
import c from "./cards.module.css";
import { burstRays, pressReaction, type ReactState } from "./cardLogic";

const RAYS = burstRays();

/** "Reactions that land": one reaction at a time, each pick celebrated with a burst. */
export function ReactCard() {
  const [state, setState] = useState<ReactState>({ chosen: null, picks: 0 });
  const { chosen, picks } = state;
  return (
    <div className={c.reactCard}>
      <div className={c.reactStage}>
        <div key={picks} className={[d.bub, c.reactBub, picks > 0 ? c.swell : ""].join(" ")} style={PEOPLE.tilde.style}>
          Timetable approved!
          {chosen && <span className={d.reactPill}>{chosen} 1</span>}
        </div>
        {chosen && picks > 0 && (
          <div key={`burst-${picks}`} className={c.burst} aria-hidden="true">
            {RAYS.map((ray, i) => (
              <span key={i} style={{ "--a": `${ray.angle}deg`, "--r": `${ray.distance}px` } as CSSProperties}>
                {chosen}
              </span>
            ))}
          </div>
        )}
      </div>
      <div className={c.reactBar} role="group" aria-label="React to the message">
        {REACT_EMOJI.map((emoji) => (
          <button key={emoji} type="button" aria-pressed={chosen === emoji} onClick={() => setState((s) => pressReaction(s, emoji))}>
            {emoji}
          </button>
        ))}
      </div>
    </div>
  );
}
