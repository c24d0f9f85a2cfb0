import { describe, expect, it } from "vitest";
import { BASE64, SAMPLE_CIPHER, churn } from "./cipher";

describe("sample ciphertext", () => {
  it("is 40 base64 characters and stays so however long it churns", () => {
    let text = SAMPLE_CIPHER;
    for (let i = 0; i < 500; i++) {
      expect(text).toMatch(/^[A-Za-z0-9+/]{40}$/);
      text = churn(text, Math.random);
    }
  });

  it("replaces a character only when the draw is under 0.2", () => {
    expect(churn("AAAA", () => 0.2)).toBe("AAAA");
    const draws = [0.1, 0.999, 0.5, 0.3, 0.05, 0];
    expect(churn("AAAA", () => draws.shift()!)).toBe(`${BASE64[63]}AA${BASE64[0]}`);
  });
});
