import { describe, expect, it } from "vitest";
import { SHAPES, SHAPE_BLURB, SHAPE_LABEL, pebbleRadius, shapeOf } from "./shapes";

// Independent reference: 32-bit FNV-1a in arbitrary precision.
function fnv1a(seed: string): bigint {
  let h = 2166136261n;
  for (const ch of seed) h = ((h ^ BigInt(ch.charCodeAt(0))) * 16777619n) % 2n ** 32n;
  return h;
}

describe("pebbleRadius", () => {
  it.each([
    ["abc", "26px 15px 24px 29px / 22px 19px 25px 16px"], // FNV-1a 0x1a47e90b
    ["", "20px 27px 28px 24px / 27px 16px 16px 23px"], // offset basis 0x811c9dc5
    ["a", "27px 17px 24px 17px / 27px 15px 19px 29px"], // FNV-1a 0xe40c292c
  ])("%j gives %s", (seed, want) => {
    expect(pebbleRadius(seed)).toBe(want);
  });

  it("reads the hash as eight 4-bit digits, an astral character counting once", () => {
    for (const seed of ["k57ax3h9q2n8v6t1m0c4r7y5wz2b", "🎉party", "optimistic-8e0c"]) {
      const h = fnv1a(seed);
      const radii = Array.from({ length: 8 }, (_, k) => `${15n + ((h >> BigInt(4 * k)) & 15n)}px`);
      expect(pebbleRadius(seed)).toBe(`${radii.slice(0, 4).join(" ")} / ${radii.slice(4).join(" ")}`);
    }
  });

  it("keeps every radius within 15 to 30 px and rarely repeats an outline", () => {
    const seen = new Set<string>();
    for (let i = 0; i < 500; i++) {
      const r = pebbleRadius(`m${i}`);
      seen.add(r);
      for (const px of r.match(/\d+px/g)!) {
        expect(parseInt(px)).toBeGreaterThanOrEqual(15);
        expect(parseInt(px)).toBeLessThanOrEqual(30);
      }
    }
    expect(seen.size).toBeGreaterThan(495);
  });
});

describe("shapes", () => {
  it("lists the six shapes with kivo first, each with a label and a blurb", () => {
    expect(SHAPES).toEqual(["kivo", "leaf", "pebble", "tab", "ticket", "spine"]);
    for (const s of SHAPES) {
      expect(SHAPE_LABEL[s]).toMatch(/^[A-Z]/);
      expect(SHAPE_BLURB[s].length).toBeGreaterThan(10);
    }
  });
  it.each([
    [undefined, "kivo"],
    [null, "kivo"],
    ["", "kivo"],
    ["blob", "kivo"],
    ["toString", "kivo"],
    ["ticket", "ticket"],
  ])("shapeOf(%j) is %s", (value, want) => {
    expect(shapeOf(value)).toBe(want);
  });
});
