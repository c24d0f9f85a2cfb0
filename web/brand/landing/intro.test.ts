import { describe, expect, it } from "vitest";
import { MARK3D, MARK3D_POSE } from "@/frame/mark3d/mark3d";
import { easeInOutCubic, introClear, introFrame, introMarkSize } from "./intro";

const none = { splashAt: null, skipAt: null };

describe("intro timing", () => {
  it.each([
    [0, 0],
    [0.25, 0.0625],
    [0.5, 0.5],
    [0.75, 0.9375],
    [1, 1],
  ])("the cubic ease-in-out of %f is %f", (x, y) => {
    expect(easeInOutCubic(x)).toBeCloseTo(y, 10);
  });

  it.each([
    [500, 84],
    [800, 104],
    [1200, 130],
  ])("a %i px window drops a %i px mark", (h, m) => {
    expect(introMarkSize(h)).toBeCloseTo(m, 10);
  });

  it("clears the water from 3,000 to 3,800 ms and then ends", () => {
    expect(introClear(2999, none)).toEqual({ clear: 0, done: false });
    expect(introClear(3400, none)).toEqual({ clear: 0.5, done: false });
    expect(introClear(3800, none)).toEqual({ clear: 1, done: true });
  });

  it("ends 500 ms after a skip", () => {
    expect(introClear(600, { splashAt: 500, skipAt: 500 }).clear).toBeCloseTo(0.2, 10);
    expect(introClear(999, { splashAt: 500, skipAt: 500 }).done).toBe(false);
    expect(introClear(1000, { splashAt: 500, skipAt: 500 })).toEqual({ clear: 1, done: true });
  });
});

describe("the falling mark", () => {
  const [tx, ty, m] = [640, 400, 100];

  it("starts 1.6 marks above the window and lands its foot on the target at 950 ms", () => {
    expect(introFrame(0, tx, ty, m, null).foot).toBeCloseTo(-160, 10);
    expect(introFrame(250, tx, ty, m, null).foot).toBeCloseTo(-160, 10);
    expect(introFrame(950, tx, ty, m, null).foot).toBeCloseTo(ty, 10);
    // Accelerating: half the time covers a quarter of the way.
    expect(introFrame(600, tx, ty, m, null).foot).toBeCloseTo(-160 + 560 * 0.25, 10);
  });

  it("unwinds its extra turn while falling and stands in the standard pose on landing", () => {
    expect(introFrame(250, tx, ty, m, null).pose.turn).toBeCloseTo(MARK3D_POSE.turn + 0.9, 10);
    expect(introFrame(950, tx, ty, m, null).pose.turn).toBeCloseTo(MARK3D_POSE.turn, 10);
  });

  it("sinks, squashes and fades in the 280 ms after the splash", () => {
    const end = introFrame(950 + 280, tx, ty, m, 950);
    expect(end.foot).toBeCloseTo(ty + 10, 10);
    expect(end.pose.lengthwise).toBeCloseTo(0.55, 10);
    expect(end.pose.sideways).toBeCloseTo(1.4, 10);
    expect(end.pose.alpha).toBe(0);
    expect(end.flat.opacity).toBe(0);
    expect(end.shadow.opacity).toBe(0);
  });

  it("places the 3D canvas so the mark's foot is on the foot line, centred on the target", () => {
    const f = introFrame(950, tx, ty, m, null);
    expect(f.box).toBeCloseTo((0.85 * m) / MARK3D.width, 10);
    expect(f.canvas.x + f.box / 2).toBeCloseTo(tx, 10);
    expect(f.canvas.y + f.box * MARK3D.bottom).toBeCloseTo(ty, 10);
  });

  it("puts the flat mark's foot point (50, 118) on the foot line", () => {
    const f = introFrame(600, tx, ty, m, null);
    expect(f.flat.transform).toMatch(new RegExp(`^translate\\(640 ${f.foot}\\) scale\\([\\d.]+ [\\d.]+\\) translate\\(-50 -118\\)$`));
  });

  it("grows the shadow under the landing point while the mark falls", () => {
    const early = introFrame(300, tx, ty, m, null).shadow;
    const late = introFrame(900, tx, ty, m, null).shadow;
    expect(late.scale).toBeGreaterThan(early.scale);
    expect(late.opacity).toBeGreaterThan(early.opacity);
    expect(late.x + late.width / 2).toBe(tx);
  });
});
