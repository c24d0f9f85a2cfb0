import { expect, test } from "vitest";
import { accountProfile, checkPassword } from "./accountRules";

test.each([
  [{ flow: "signUp", email: " Ada@Example.COM ", name: " Ada " }, { email: "ada@example.com", name: "Ada" }],
  [{ flow: "signIn", email: "ada@example.com" }, { email: "ada@example.com" }],
])("profile of %j", (params, profile) => {
  expect(accountProfile(params)).toEqual(profile);
});

test.each([
  [{ flow: "signUp", email: "ada@example.com", name: "  " }, "Enter your name."],
  [{ flow: "signIn", email: "nobody" }, "Enter a valid email address."],
  [{ flow: "signIn" }, "Enter a valid email address."],
])("profile refuses %j", (params, message) => {
  expect(() => accountProfile(params)).toThrow(message);
});

test("passwords need 8 characters, and the sign-in page can tell why", () => {
  expect(() => checkPassword("1234567")).toThrow(/password.*short.*8/i);
  expect(() => checkPassword("12345678")).not.toThrow();
  expect(() => checkPassword("x".repeat(300))).toThrow(/password length/i);
});
