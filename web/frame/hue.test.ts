import { describe, expect, it } from "vitest";
import { initials, personHue, spaceHue } from "./hue";

describe("personHue", () => {
  it.each([
    [4, "p4"],
    [13, "p5"],
    [8, "p0"],
    [0, "p0"],
    [-1, "p7"],
    [-9, "p7"],
    [-16, "p0"],
    [2 ** 31 - 1, "p7"],
  ])("%i gives %s", (n, want) => {
    expect(personHue(n)).toBe(want);
  });
});

// Independent reference: the same rule in arbitrary-precision arithmetic.
function referenceSpaceHue(id: string): string {
  let h = 0n;
  for (const ch of id) h = (31n * h + BigInt(ch.charCodeAt(0))) % 2n ** 32n;
  return "s" + (h % 8n);
}

describe("spaceHue", () => {
  it.each([
    ["abc", "s2"],
    ["", "s0"],
    ["a", "s1"], // 97
    ["😀", "s5"], // one character, by its first unit 0xD83D
  ])("%j gives %s", (id, want) => {
    expect(spaceHue(id)).toBe(want);
  });

  it("agrees with the reference on long backend ids that overflow 32 bits", () => {
    for (const id of ["k57ax3h9q2n8v6t1m0c4r7y5wz2b", "jd7f1x9c3v5b8n2m4q6w0e1r3t5y", "ß∂ƒ©˙∆˚¬…æ≈ç√∫˜µ≤≥÷🎉x"]) {
      expect(spaceHue(id)).toBe(referenceSpaceHue(id));
    }
  });

  it("spreads ids over all eight classes", () => {
    const counts = new Map<string, number>();
    for (let i = 0; i < 800; i++) {
      const hue = spaceHue(`space-${i * 7919}-${(i * 104729).toString(36)}`);
      counts.set(hue, (counts.get(hue) ?? 0) + 1);
    }
    expect([...counts.keys()].sort()).toEqual(["s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"]);
    for (const n of counts.values()) expect(n).toBeGreaterThan(50);
  });
});

describe("initials", () => {
  it.each([
    ["Tilde Brask", "TB"],
    ["tilde", "T"],
    ["Tilde van Brask", "TV"],
    ["", ""],
    ["  Tilde   Brask ", "TB"],
    ["émile zola", "ÉZ"],
  ])("%j gives %j", (name, want) => {
    expect(initials(name)).toBe(want);
  });
});
