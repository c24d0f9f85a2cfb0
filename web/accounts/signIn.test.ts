import { ConvexError } from "convex/values";
import { describe, expect, test } from "vitest";
import { isNetworkFailure, safeNext, signInErrorText } from "./signIn";

describe("safeNext", () => {
  test.each([
    ["/join?invite=ABCD234XYZ", "/join?invite=ABCD234XYZ"],
    [decodeURIComponent("%2Fjoin%3Finvite%3DABCD"), "/join?invite=ABCD"],
    ["/", "/"],
    ["/notes", "/notes"],
    [null, "/"],
    ["", "/"],
    ["//evil.example/x", "/"],
    ["https://evil.example/", "/"],
    ["javascript:alert(1)", "/"],
    ["/\\evil.example", "/"],
    ["/\\/evil.example", "/"],
    ["/\t/evil.example", "/"],
    ["/\n/evil.example", "/"],
    ["/\u0000x", "/"],
    ["notes", "/"],
  ])("%j goes to %j", (next, target) => {
    expect(safeNext(next)).toBe(target);
  });
});

describe("signInErrorText", () => {
  const err = (m: string) => new Error(m);
  // An expected failure of our account rules, as the client raises it.
  const rule = (code: string, message: string) => new ConvexError({ code, message });
  test.each([
    [err("[CONVEX A(auth:signIn)] Server Error\nUncaught Error: InvalidSecret"), "signIn", "That email and password do not match an account."],
    [err("Uncaught Error: InvalidAccountId"), "signIn", "That email and password do not match an account."],
    [err("Uncaught Error: InvalidAccountId"), "signUp", "There is already an account with that email."],
    [err("Uncaught Error: Account ada@example.com already exists"), "signUp", "There is already an account with that email."],
    [err("Uncaught Error: Account ada@example.com already exists"), "signIn", "Could not sign you in."],
    [err("TypeError: Failed to fetch"), "signIn", "Couldn't reach Kivo — check your connection and try again."],
    [err("Missing environment variable JWT_PRIVATE_KEY"), "signIn", "Sign-in is not configured yet on the server."],
    [rule("passwordTooShort", "Password too short: use at least 8 characters."), "signUp", "Use a password of at least 8 characters."],
    [rule("passwordTooLong", "Password length: keep it under 256 characters."), "signUp", "Use a password of at most 256 characters."],
    // A code the form has no sentence for, and a sentence without its code, read as failures.
    [rule("badEmail", "Enter a valid email address."), "signIn", "Could not sign you in."],
    [err("Uncaught Error: Password too short: use at least 8 characters."), "signUp", "Could not create that account."],
    [err("Something odd"), "signUp", "Could not create that account."],
    ["a string", "signIn", "Could not sign you in."],
  ] as const)("%s in %s", (error, flow, text) => {
    expect(signInErrorText(error, flow)).toBe(text);
  });

  test("network failures are recognised case-insensitively", () => {
    expect(isNetworkFailure(new Error("NetworkError when attempting to fetch resource."))).toBe(true);
    expect(isNetworkFailure(new Error("Load failed"))).toBe(true);
    expect(isNetworkFailure("fetch failed")).toBe(false);
  });
});
