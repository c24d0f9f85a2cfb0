import { NOTIFY_SOUNDS, REACTION_EFFECTS, SHAPES, TEXT_SIZES } from "../shared/preferences";
import { fail } from "./access";

// Which preference values a profile may hold: each from its own set.

export type PreferenceArgs = {
  textSize?: number;
  shape?: string;
  reactionFx?: string;
  notifySound?: string;
  tapSound?: boolean;
};

const oneOf = (set: readonly (string | number)[], value: string | number | undefined, message: string) => {
  if (value !== undefined && !set.includes(value)) fail("badChoice", message);
};

/** The preferences given, each checked against its set; throws for a value outside it. */
export function checkedPreferences({ textSize, shape, reactionFx, notifySound, tapSound }: PreferenceArgs): PreferenceArgs {
  oneOf(TEXT_SIZES, textSize, "Pick one of the text sizes.");
  oneOf(SHAPES, shape, "Pick one of the message shapes.");
  oneOf(REACTION_EFFECTS, reactionFx, "Pick one of the reaction effects.");
  oneOf(NOTIFY_SOUNDS, notifySound, "Pick one of the notification sounds.");
  const given = { textSize, shape, reactionFx, notifySound, tapSound };
  return Object.fromEntries(Object.entries(given).filter(([, value]) => value !== undefined));
}
