import { ConvexError } from "convex/values";
import { describe, expect, it } from "vitest";
import { errorText, failureCode } from "./errorText";

const FALLBACK = "Could not save.";

describe("errorText", () => {
  it.each([
    ["a backend prefix, a sentence and more lines", "[CONVEX M(companies:create)] Uncaught Error: Name is required\n    at handler (companies.ts:4)\n  Called by client", "Name is required"],
    ["a first line without the prefix is shown whole", "[CONVEX M(x)] Server Error\nUncaught Error: hidden below", "[CONVEX M(x)] Server Error"],
    ["the sentence on the first line after the prefix", "[CONVEX A(auth:signIn)] Server Error: Uncaught Error: Invalid password\nstack", "Invalid password"],
    ["two Error: on the first line", "TypeError: Error: deep cause", "deep cause"],
    ["exactly Error:", "Error:", ""],
    ["no Error: at all", "Nothing here", "Nothing here"],
    ["blanks after the prefix", "Error:   \t spaced out", "spaced out"],
    ["lower case is not a prefix", "error: lower", "error: lower"],
    ["an empty message", "", ""],
  ])("%s", (_name, message, expected) => {
    expect(errorText(new Error(message), FALLBACK)).toBe(expected);
  });

  it("strips the prefix of error subclasses too", () => {
    class CannotDecrypt extends Error {}
    expect(errorText(new CannotDecrypt("This message could not be opened."), FALLBACK)).toBe(
      "This message could not be opened.",
    );
  });

  it("takes an expected server failure's sentence from its data, not its message", () => {
    const failure = new ConvexError({ code: "notAdmin", message: "Only admins can do that." });
    failure.message = "[CONVEX M(x)] [Request ID: 1] Server Error\nUncaught ConvexError: something else";
    expect(errorText(failure, FALLBACK)).toBe("Only admins can do that.");
    expect(failureCode(failure)).toBe("notAdmin");
  });

  it.each([
    ["a plain error", new Error("notAdmin")],
    ["data without a code", new ConvexError({ message: "x" })],
    ["text data", new ConvexError("notAdmin")],
    ["not an error", { data: { code: "notAdmin" } }],
  ])("no failure code for %s", (_name, error) => {
    expect(failureCode(error)).toBeNull();
  });

  it.each([["a thrown text", "Error: text"], ["undefined", undefined], ["a plain object", { message: "Error: x" }], ["a number", 42]])(
    "gives the fallback for %s",
    (_name, thrown) => {
      expect(errorText(thrown, FALLBACK)).toBe(FALLBACK);
    },
  );
});
