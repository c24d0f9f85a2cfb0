"use client";

import type { CSSProperties } from "react";
import { personHue } from "@/frame/hue";
import { pebbleRadius, shapeOf } from "@/frame/shapes";
import { REACTION_EFFECTS, REACTION_EFFECT_INFO, reactionFxOf, type ReactionEffect } from "./choices";
import type { ChoiceSectionProps } from "./AppearanceSection";
import { RadioOption } from "./RadioOption";

const BITS = ["k1", "k2", "k3", "k4", "k5", "k6"];

function FxStage({ fx, shape, hue }: { fx: ReactionEffect; shape: string; hue: string }) {
  return (
    <div className={`fx-stage convo s5 fx-${fx}`} data-shape={shape} aria-hidden="true">
      <div className={`msg mine ${hue}`}>
        <div className="msg-col">
          <div className="bubble fx-bubble" style={{ "--pebble": pebbleRadius(`fx-${fx}`) } as CSSProperties}>
            Slides are ready
            {fx !== "off" && <span className="fx-big">🎉</span>}
            {fx === "burst" && BITS.map((k) => <i key={k} className={`fx-bit ${k}`} />)}
            {fx === "burst" && <span className="fx-by">Tilde</span>}
          </div>
          <span className="rx mine fx-chip">🎉 1</span>
        </div>
      </div>
    </div>
  );
}

/** How a reaction to one's own message is celebrated. */
export function ReactionsSection({ profile, save }: ChoiceSectionProps) {
  const current = reactionFxOf(profile?.reactionFx);
  const shape = shapeOf(profile?.shape);
  const hue = personHue(profile?.avatarColor ?? 4);
  return (
    <div className="settings-card">
      <h3>When someone reacts to your message</h3>
      <p>As it happens, or when you next open that conversation. The person who reacted doesn&apos;t see it; only you do.</p>
      <div className="fx-options" role="radiogroup" aria-label="Reaction effect">
        {REACTION_EFFECTS.map((fx) => {
          const info = REACTION_EFFECT_INFO[fx];
          return (
            <RadioOption key={fx} on={fx === current} className="fx-option" onChoose={() => save({ reactionFx: fx }, "Couldn't change that.")}>
              <FxStage fx={fx} shape={shape} hue={hue} />
              <b>
                {info.glyph ? `${info.glyph} ` : ""}
                {info.label}
              </b>
              <span className="d">{info.blurb}</span>
            </RadioOption>
          );
        })}
      </div>
    </div>
  );
}
