import { describe, expect, it } from "vitest";
import { readRenderQuery } from "./renderQuery";

describe("render page query", () => {
  it.each([
    ["", { box: 1024, pad: 0 }],
    ["?box=512&pad=16", { box: 512, pad: 16 }],
    ["?box=abc", { box: 1024, pad: 0 }],
    ["?box=0&pad=0", { box: 1024, pad: 0 }],
    ["?box=&pad=x", { box: 1024, pad: 0 }],
    ["?box=-5", { box: -5, pad: 0 }],
    ["?box=0.5&pad=2.5", { box: 0.5, pad: 2.5 }],
  ])("%j reads as %j", (search, expected) => {
    expect(readRenderQuery(search)).toEqual(expected);
  });
});
