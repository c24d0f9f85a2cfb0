import { describe, expect, test } from "vitest";
import { creationError, passphraseHint, passphraseMatch, passphraseStrength } from "./passphrase";

describe("passphrase strength", () => {
  test.each([
    ["", 0, ""],
    ["abcdef ", 1, "Too short"],
    ["abcdefgh", 1, "Too short"],
    ["abcdefghijkl", 2, "Okay"],
    ["abcdefghijkl1", 3, "Good"],
    ["ABCDEFGHIJKL", 2, "Okay"],
    ["abcdefghijklmnopqrst", 3, "Good"],
    ["my cat sat on 4 mats today", 4, "Strong"],
    ["Ωmega Ωmega Ωmega!!", 3, "Good"],
  ])("%j scores %i (%s)", (passphrase, score, label) => {
    expect(passphraseStrength(passphrase)).toEqual({ score, label });
  });
});

describe("hint", () => {
  test.each([
    ["", "At least 12 characters. A short sentence you'll remember works well."],
    ["abcdef ", "5 more characters to go"],
    ["abcdefghijk", "1 more character to go"],
    ["abcdefghijkl", "✓ Long enough · Okay"],
    // Lengths count UTF-16 code units: two emoji are four (and count as symbols).
    ["😀😀abcdefgh", "✓ Long enough · Good"],
  ])("%j", (passphrase, hint) => {
    expect(passphraseHint(passphrase)).toBe(hint);
  });
});

describe("confirmation", () => {
  test.each([
    ["secret phrase", "", "none"],
    ["secret phrase", "secret", "typing"],
    ["secret phrase", "secret phrase", "ok"],
    ["secret phrase", "secrex", "bad"],
    ["secret phrase", "secret phrase!", "bad"],
  ])("%j vs %j is %s", (passphrase, confirmation, match) => {
    expect(passphraseMatch(passphrase, confirmation)).toBe(match);
  });

  test.each([
    ["short", "short", true, "Use at least 12 characters."],
    ["long enough passphrase", "long enough passphrasf", true, "The two passphrases don't match."],
    ["long enough passphrase", "long enough passphrase", false, "Please tick the box to confirm you understand it can't be reset."],
    ["long enough passphrase", "long enough passphrase", true, null],
  ])("creating with %j / %j / ticked %s", (p, c, ack, error) => {
    expect(creationError(p, c, ack)).toBe(error);
  });
});
