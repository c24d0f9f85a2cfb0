// The preference values a profile can hold: the server checks them, the settings
// offer them, and the frame, the conversation and the push channels read them.
// An absent preference reads as its default.

/** Bubble outlines a viewer can choose; the first is the default. */
export const SHAPES = ["kivo", "leaf", "pebble", "tab", "ticket", "spine"] as const;
export type Shape = (typeof SHAPES)[number];

/** Message text size, in percent. */
export const TEXT_SIZES = [85, 92, 100, 108, 116, 125] as const;
export type TextSize = (typeof TEXT_SIZES)[number];

/** How a reaction to one's own message is celebrated. */
export const REACTION_EFFECTS = ["burst", "gentle", "off"] as const;
export type ReactionEffect = (typeof REACTION_EFFECTS)[number];

/** Notification sounds: "/sounds/<id>.mp3", and "off" for silence. */
export const NOTIFY_SOUNDS = ["kivo1", "kivo2", "kivo3", "kivo4", "off"] as const;
export type NotifySound = (typeof NOTIFY_SOUNDS)[number];

export const DEFAULT_PREFERENCES = {
  textSize: 100,
  shape: SHAPES[0],
  reactionFx: "burst",
  notifySound: "kivo1",
  tapSound: true,
} as const satisfies { textSize: TextSize; shape: Shape; reactionFx: ReactionEffect; notifySound: NotifySound; tapSound: boolean };
