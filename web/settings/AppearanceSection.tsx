"use client";

import { SHAPES, SHAPE_BLURB, SHAPE_LABEL, shapeOf } from "@/frame/shapes";
import { DEFAULT_PREFERENCES } from "@/convex/shared/preferences";
import { TEXT_SIZES, sizeStep } from "./choices";
import { LookPreview } from "./Preview";
import { LookHead } from "./LookHead";
import type { SettingsProfile } from "./sections";
import type { PreferencePatch } from "./useSavePreference";
import { RadioOption } from "./RadioOption";

export type SaveChoice = (patch: PreferencePatch, fallback: string) => void;
export type ChoiceSectionProps = { profile: SettingsProfile | null | undefined; save: SaveChoice };

/** Text size and message shape, with a preview of both. */
export function AppearanceSection({ profile, save }: ChoiceSectionProps) {
  const textSize = profile?.textSize ?? DEFAULT_PREFERENCES.textSize;
  const shape = shapeOf(profile?.shape);
  const step = sizeStep(textSize);
  const last = TEXT_SIZES.length - 1;
  const choose = (position: number) => {
    const size = TEXT_SIZES[Math.min(last, Math.max(0, position))];
    if (size !== textSize) save({ textSize: size }, "Couldn't change the text size.");
  };
  return (
    <>
      <LookPreview shape={shape} textSize={textSize} avatarColor={profile?.avatarColor ?? 4} />
      <div className="settings-card">
        <LookHead title="Text size" value={`${textSize}%`} />
        <p>Makes messages bigger or smaller.</p>
        <div className="size-row">
          <button type="button" className="size-btn" aria-label="Smaller text" disabled={step === 0} onClick={() => choose(step - 1)}>
            <span style={{ fontSize: 14 }}>A</span>
            <span>−</span>
          </button>
          <div className="size-steps" role="radiogroup" aria-label="Text size">
            {TEXT_SIZES.map((size, i) => (
              <button
                key={size}
                type="button"
                role="radio"
                aria-checked={i === step}
                aria-label={`${size}%`}
                className={i === step ? "on" : i < step ? "past" : undefined}
                onClick={() => choose(i)}
              />
            ))}
          </div>
          <button type="button" className="size-btn" aria-label="Larger text" disabled={step === last} onClick={() => choose(step + 1)}>
            <span style={{ fontSize: 20 }}>A</span>
            <span>+</span>
          </button>
        </div>
      </div>
      <div className="settings-card">
        <LookHead title="Message shape" value={SHAPE_LABEL[shape]} />
        <p>{SHAPE_BLURB[shape]} Everyone else keeps their own.</p>
        <div className="shape-switch" role="radiogroup" aria-label="Message shape">
          {SHAPES.map((id) => (
            <RadioOption key={id} on={id === shape} className="shape-opt" onChoose={() => id !== shape && save({ shape: id }, "Couldn't change the shape.")}>
              <span className="shape-glyph" data-glyph={id} />
              <span>{SHAPE_LABEL[id]}</span>
            </RadioOption>
          ))}
        </div>
      </div>
    </>
  );
}
