import { describe, expect, it } from "vitest";
import { chatView, nextStep } from "./chatSteps";

const shown = (step: number) =>
  Object.entries(chatView(step))
    .filter(([, on]) => on)
    .map(([k]) => k)
    .join(" ");

describe("hero chat script", () => {
  it.each([
    [0, "clearing"],
    [1, "question"],
    [2, "typingTitle question typingBubble"],
    [3, "question answer"],
    [4, "question answer reaction"],
    [5, "question answer reaction oskar strip"],
    [6, "question answer reaction oskar strip seen"],
    [9, "question answer reaction oskar strip seen"],
    [10, "clearing question answer reaction oskar seen"],
  ])("step %i shows: %s", (step, parts) => {
    expect(shown(step)).toBe(parts);
  });

  it("loops through 11 steps", () => {
    expect(nextStep(9)).toBe(10);
    expect(nextStep(10)).toBe(0);
  });
});
