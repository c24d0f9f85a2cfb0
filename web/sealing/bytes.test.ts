import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import { fromB64, toB64 } from "./bytes";

describe("base64", () => {
  it("encodes empty, short and large inputs like the standard encoder", () => {
    expect(toB64(new Uint8Array(0))).toBe("");
    const b32 = toB64(new Uint8Array(32).fill(7));
    expect(b32).toHaveLength(44);
    expect(b32.endsWith("=") && !b32.endsWith("==")).toBe(true);
    // Larger than one 32 KiB slice, and not a multiple of 3 at the slice boundary.
    const big = new Uint8Array(randomBytes(100_003));
    expect(toB64(big)).toBe(Buffer.from(big).toString("base64"));
  });

  it("encodes exactly the bytes of a view, and raw buffers", () => {
    const backing = new Uint8Array([9, 9, 1, 2, 3, 9]);
    expect(toB64(backing.subarray(2, 5))).toBe("AQID");
    expect(toB64(new Uint8Array([1, 2, 3]).buffer)).toBe("AQID");
  });

  it.each([
    ["AQID", [1, 2, 3]],
    ["AQI", [1, 2]],
    ["AQ==", [1]],
    ["AQ", [1]],
    [" AQ\nID\t", [1, 2, 3]],
  ])("decodes %j forgivingly", (text, bytes) => {
    expect(Array.from(fromB64(text))).toEqual(bytes);
  });

  it.each(["A", "AQ=", "AQ===", "AQ-D", "AQ_D", "A=QD", "é"])("refuses malformed %j", (text) => {
    expect(() => fromB64(text)).toThrow();
  });
});
