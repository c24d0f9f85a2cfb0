// How a turntable's mark moves: an idle sway it eases toward, and drags.

export type TurntablePose = { turn: number; tilt: number };

/** Share of the remaining way covered per frame while idle. */
const EASE = 0.035;
const TILT_LIMIT = 0.6;

/** The sway path, `s` ms into the clock (phase included). */
export function swayTarget(s: number): TurntablePose {
  return { turn: 0.65 * Math.sin(s / 1500), tilt: 0.12 * Math.sin(s / 2300) };
}

/** One idle frame: both angles move a little toward the sway path. */
export function idleStep(pose: TurntablePose, s: number): TurntablePose {
  const target = swayTarget(s);
  return { turn: pose.turn + (target.turn - pose.turn) * EASE, tilt: pose.tilt + (target.tilt - pose.tilt) * EASE };
}

/** A pointer move of (dx, dy) px while dragging; the turn is never wrapped, the tilt is bounded. */
export function dragStep(pose: TurntablePose, dx: number, dy: number): TurntablePose {
  return {
    turn: pose.turn + dx * 0.012,
    tilt: Math.min(TILT_LIMIT, Math.max(-TILT_LIMIT, pose.tilt + dy * 0.006)),
  };
}
