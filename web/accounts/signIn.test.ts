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
  test.each([
    [err("[CONVEX A(auth:signIn)] Server Error\nUncaught Error: InvalidSecret"), "signIn", "That email and password do not match an account."],
    [err("Uncaught Error: InvalidAccountId"), "signIn", "That email and password do not match an account."],
    [err("Uncaught Error: InvalidAccountId"), "signUp", "There is already an account with that email."],
    [err("Uncaught Error: Account ada@example.com already exists"), "signUp", "There is already an account with that email."],
    [err("Uncaught Error: Account ada@example.com already exists"), "signIn", "Could not sign you in."],
    [err("TypeError: Failed to fetch"), "signIn", "Couldn't reach Kivo — check your connection and try again."],
    [err("Missing environment variable JWT_PRIVATE_KEY"), "signIn", "Sign-in is not configured yet on the server."],
    [err("[x] Server Error: Uncaught Error: Sign-up is limited to @korvel.com addresses.\n at y"), "signUp", "Sign-up is limited to @korvel.com addresses."],
    [err("Uncaught Error: Password too short: use at least 8 characters."), "signUp", "Use a password of at least 8 characters."],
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
