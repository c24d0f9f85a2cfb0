import { expect, test } from "vitest";
import { codeFromQuery, problemText, signInToJoinHref } from "./JoinPage";

const params = (query: string) => new URLSearchParams(query);

test.each([
  ["invite=abcd234xyz%20", "ABCD234XYZ"],
  ["invite=AAAA&code=BBBB", "AAAA"],
  ["code=%20bbbb", "BBBB"],
  ["", ""],
])("the code of ?%s is %j", (query, code) => {
  expect(codeFromQuery(params(query))).toBe(code);
});

test("signing in to join comes back with `invite`, which survives a fresh page load", () => {
  const href = signInToJoinHref("ABCD234XYZ");
  expect(href).toBe("/signin?next=%2Fjoin%3Finvite%3DABCD234XYZ");
  expect(new URL(href, "http://x").searchParams.get("next")).toBe("/join?invite=ABCD234XYZ");
});

test.each([
  ["unknown", "That invitation link isn't valid. Ask whoever sent it for a new one."],
  ["expired", "That invitation has expired. Ask for a new one."],
  ["revoked", "That invitation was withdrawn."],
  ["used", "That invitation has already been used."],
  ["toString", "That invitation link isn't valid. Ask whoever sent it for a new one."],
  ["banana", "That invitation link isn't valid. Ask whoever sent it for a new one."],
  [undefined, "That invitation link isn't valid. Ask whoever sent it for a new one."],
])("reason %s reads %j", (reason, text) => {
  expect(problemText(reason)).toBe(text);
});
