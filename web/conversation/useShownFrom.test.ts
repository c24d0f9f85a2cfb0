import { describe, expect, test } from "vitest";
import { firstShown, FIRST_ROWS } from "./useShownFrom";

describe("firstShown", () => {
  const cases: [string, number, number, number][] = [
    ["a short list shows whole", 12, -1, 0],
    ["a long list shows its last rows", 200, -1, 200 - FIRST_ROWS],
    ["a divider further back is shown with everything after it", 200, 30, 30],
    ["a divider among the last rows changes nothing", 200, 190, 200 - FIRST_ROWS],
  ];
  test.each(cases)("%s", (_name, count, divider, from) => {
    expect(firstShown(count, divider)).toBe(from);
  });
});
