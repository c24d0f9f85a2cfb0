// The preference choices with what the settings show for them. The values live in
// convex/shared (the server checks them); here are their labels and pictures.
import {
  DEFAULT_PREFERENCES,
  NOTIFY_SOUNDS,
  REACTION_EFFECTS,
  TEXT_SIZES,
  type NotifySound,
  type ReactionEffect,
} from "@/convex/shared/preferences";

export { NOTIFY_SOUNDS, REACTION_EFFECTS, TEXT_SIZES, type NotifySound, type ReactionEffect };

export const REACTION_EFFECT_INFO: Record<ReactionEffect, { label: string; glyph: string | null; blurb: string }> = {
  burst: { label: "Celebrate", glyph: "🎉", blurb: "Your message lifts and the emoji plays, animated." },
  gentle: { label: "Subtle", glyph: "✨", blurb: "Your message lifts and the emoji pops. Lighter." },
  off: { label: "Off", glyph: null, blurb: "Reactions just appear under the message." },
};

/** Each sound's label and the bar heights (px) of its little wave; silence draws flat bars. */
export const NOTIFY_SOUND_INFO: Record<NotifySound, { label: string; bars: readonly number[] }> = {
  kivo1: { label: "Ripple", bars: [8, 18, 26, 14, 6] },
  kivo2: { label: "Plink", bars: [22, 10, 16, 8, 5] },
  kivo3: { label: "Splash", bars: [12, 24, 20, 24, 12] },
  kivo4: { label: "Dew", bars: [6, 12, 20, 9, 4] },
  off: { label: "Silent", bars: [3, 3, 3, 3, 3] },
};

/** A stored effect, or the default for none or an unknown one. */
export function reactionFxOf(value: string | undefined): ReactionEffect {
  return (REACTION_EFFECTS as readonly string[]).includes(value ?? "") ? (value as ReactionEffect) : DEFAULT_PREFERENCES.reactionFx;
}

/** A stored sound, or the default for none or an unknown one. */
export function notifySoundOf(value: string | undefined): NotifySound {
  return (NOTIFY_SOUNDS as readonly string[]).includes(value ?? "") ? (value as NotifySound) : DEFAULT_PREFERENCES.notifySound;
}

/** The position of a text size among the steps; 0 for a size not in the list. */
export function sizeStep(textSize: number): number {
  return Math.max(0, (TEXT_SIZES as readonly number[]).indexOf(textSize));
}
