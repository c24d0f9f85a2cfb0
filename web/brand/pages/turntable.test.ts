import { describe, expect, it } from "vitest";
import { dragStep, idleStep, swayTarget } from "./turntable";

describe("turntable motion", () => {
  it("eases 3.5 % of the way toward the sway path per frame", () => {
    const s = 1500 * (Math.PI / 2); // the turn's sway peaks at 0.65
    const next = idleStep({ turn: 0, tilt: 0 }, s);
    expect(next.turn).toBeCloseTo(0.65 * 0.035, 10);
    expect(next.tilt).toBeCloseTo(0.12 * Math.sin(s / 2300) * 0.035, 10);
  });

  it("settles onto the sway path after many frames", () => {
    let pose = { turn: 5, tilt: 0.6 };
    for (let i = 0; i < 600; i++) pose = idleStep(pose, 0);
    expect(pose.turn).toBeCloseTo(0, 6);
    expect(pose.tilt).toBeCloseTo(0, 6);
  });

  it.each([
    ["down 200 px stops at 0.6", 0, 200, 0.6],
    ["up 200 px stops at -0.6", 0, -200, -0.6],
    ["down 50 px tilts 0.3", 0, 50, 0.3],
  ])("a drag %s", (_, dx, dy, tilt) => {
    let pose = { turn: 0, tilt: 0 };
    for (let i = 0; i < 10; i++) pose = dragStep(pose, dx / 10, dy / 10);
    expect(pose.tilt).toBeCloseTo(tilt, 10);
  });

  it("does not wrap the turn after several turns", () => {
    const pose = dragStep({ turn: 0, tilt: 0 }, 2000, 0);
    expect(pose.turn).toBeCloseTo(24, 10);
  });

  it("sways the three phases out of step", () => {
    const turns = [0, 900, 2200].map((phase) => swayTarget(4000 + phase).turn.toFixed(3));
    expect(new Set(turns).size).toBe(3);
  });
});
