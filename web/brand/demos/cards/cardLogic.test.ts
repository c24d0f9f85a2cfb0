import { describe, expect, it } from "vitest";
import { countLabel as chipLabel } from "@/frame/words";
import { burstRays, larger, pressReaction, smaller } from "./cardLogic";

describe("card rules", () => {
  it.each([
    [3, "3 new messages"],
    [1, "1 new message"],
    [0, "0 new messages"],
  ])("%i reads %s", (n, label) => {
    expect(chipLabel(n, "new message", "new messages")).toBe(label);
  });

  it("steps the text scale within 0.85 and 1.35", () => {
    const down = [smaller(1)];
    down.push(smaller(down[0]), smaller(smaller(down[0])));
    expect(down).toEqual([0.9, 0.85, 0.85]);
    let up = 1;
    for (let i = 0; i < 5; i++) up = larger(up);
    expect(up).toBe(1.35);
    expect(larger(1.2)).toBe(1.3);
  });

  it("allows one reaction: a second replaces the first, the same one takes it back", () => {
    let s = pressReaction({ chosen: null, picks: 0 }, "🎉");
    expect(s).toEqual({ chosen: "🎉", picks: 1 });
    s = pressReaction(s, "👏");
    expect(s).toEqual({ chosen: "👏", picks: 2 });
    s = pressReaction(s, "👏");
    expect(s).toEqual({ chosen: null, picks: 2 });
  });

  it("bursts ten copies around the circle at three distances", () => {
    const rays = burstRays();
    expect(rays.map((r) => r.angle)).toEqual([0, 36, 72, 108, 144, 180, 216, 252, 288, 324]);
    expect(rays.slice(0, 4).map((r) => r.distance)).toEqual([64, 82, 100, 64]);
  });
});
