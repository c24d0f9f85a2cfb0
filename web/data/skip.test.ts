import { expect, test } from "vitest";
import { inCompany, inSpace } from "./skip";

test.each([
  ["k1", { companyId: "k1" }],
  [null, "skip"],
  [undefined, "skip"],
  ["", "skip"],
])("inCompany(%j) is %j", (id, args) => {
  expect(inCompany(id)).toEqual(args);
});

test.each([
  ["s1", { spaceId: "s1" }],
  [null, "skip"],
  ["", "skip"],
])("inSpace(%j) is %j", (id, args) => {
  expect(inSpace(id)).toEqual(args);
});
