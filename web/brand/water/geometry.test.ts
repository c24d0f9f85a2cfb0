import { describe, expect, it } from "vitest";
import { fixedSteps, gridSize, splashUniforms } from "./geometry";
import { FINALE_WATER, HERO_WATER, OPENING_WATER, WATER_DEFAULTS, resolveWaterOptions } from "./options";

describe("water grid", () => {
  it.each([
    [1000, 500, 200, 200, 100],
    [500, 1000, 200, 100, 200],
    [0, 0, 200, 2, 2],
    [1280, 1, 180, 180, 2],
    [1280, 820, 256, 256, 164],
  ])("%i × %i CSS px with %i cells is a %i × %i grid", (w, h, cells, gw, gh) => {
    expect(gridSize(w, h, cells)).toEqual({ width: gw, height: gh });
  });
});

describe("splash placement", () => {
  it("measures in canvas heights with v running upward", () => {
    expect(splashUniforms(250, 100, 50, 1000, 500)).toEqual({ center: [0.25, 0.8], radius: 0.1, aspect: 2 });
  });
});

describe("fixed-rate update", () => {
  const step = 1000 / 60;
  it("carries a short first frame without stepping", () => {
    expect(fixedSteps(0, 16, step)).toEqual({ steps: 0, carry: 16 });
    const next = fixedSteps(16, 16, step);
    expect(next.steps).toBe(1);
    expect(next.carry).toBeCloseTo(32 - step, 9);
  });

  it("takes at most 12 steps and drops the rest of a long pause", () => {
    expect(fixedSteps(0, 1000, step)).toEqual({ steps: 12, carry: 0 });
    expect(fixedSteps(5, 12 * step, step)).toEqual({ steps: 12, carry: 0 });
  });

  it("keeps the long-run rate: 60 frames of 1/60 s are 60 steps", () => {
    let carry = 0;
    let steps = 0;
    for (let i = 0; i < 60; i++) {
      const r = fixedSteps(carry, step, step);
      carry = r.carry;
      steps += r.steps;
    }
    expect(steps).toBeGreaterThanOrEqual(59);
    expect(steps + carry / step).toBeCloseTo(60, 6);
  });
});

describe("water options", () => {
  it("fill missing fields with the defaults", () => {
    expect(resolveWaterOptions({ cells: 180 })).toEqual({ ...WATER_DEFAULTS, cells: 180 });
    expect(resolveWaterOptions()).toEqual({ cells: 256, slope: 10, refract: 0.03, damping: 0.995, wetGain: 60, speed: 140 });
  });

  it.each([
    ["opening", OPENING_WATER, [180, 9, 0.025, 0.994, 55, 150]],
    ["hero", HERO_WATER, [200, 9, 0.025, 0.99, 60, 60]],
    ["finale", FINALE_WATER, [200, 9, 0.04, 0.99, 60, 60]],
  ])("the %s set is cells, slope, refract, damping, speed, wetGain = %j", (_, set, values) => {
    const o = resolveWaterOptions(set);
    expect([o.cells, o.slope, o.refract, o.damping, o.speed, o.wetGain]).toEqual(values);
  });
});
