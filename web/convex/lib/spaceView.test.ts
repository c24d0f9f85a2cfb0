import { expect, test } from "vitest";
import type { QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import type { SpaceCtx } from "./spaceAccess";
import { othersHereCount, spaceViewOf, type Presence, type SpaceCommon } from "./spaceView";

// A commons page built from the parts every member shares: each viewer gets the others'
// marks in the shared order and their own mark apart, from the same shared marks, and the list
// of who is here as it was shared (the runtime writes a shared list once for every page that hands it on).

const id = (n: number) => `user${n}` as Id<"users">;
const face = (n: number) => ({ name: `P${n}`, avatarColor: n % 8, photo: null as string | null });
const readers = Object.freeze([1, 2, 3, 4, 5].map((n) => Object.freeze({ ...face(n), userId: id(n), lastReadAt: 1000 + n })));
const common: SpaceCommon = { memberIds: [1, 2, 3, 4, 5, 6].map(id), readers: readers as SpaceCommon["readers"], table: null };
const present: Presence = {
  here: [3, 6].map((n) => ({ ...face(n), userId: id(n) })),
  typing: [
    { userId: id(3), face: face(3), until: Date.now() + 60_000 },
    { userId: id(6), face: face(6), until: Date.now() + 60_000 },
    { userId: id(4), face: face(4), until: Date.now() - 1 },
  ],
};
const space = { _id: "space1", kind: "commons", name: "Everyone", companyId: "company1" } as unknown as Doc<"spaces">;
const viewAs = (n: number) => spaceViewOf({ space, userId: id(n) } as unknown as SpaceCtx<QueryCtx>, common, present);

test.each([
  ["first", 1, [2, 3, 4, 5], 1001],
  ["in the middle", 3, [1, 2, 4, 5], 1003],
  ["last", 5, [1, 2, 3, 4], 1005],
  ["without a mark", 6, [1, 2, 3, 4, 5], 0],
])("a viewer %s among the readers gets the others in order and their own mark apart", async (_where, n, others, own) => {
  const view = await viewAs(n);
  expect(view.readers.map((r) => r.userId)).toEqual(others.map(id));
  expect(view.readers.every((r) => readers.includes(r))).toBe(true);
  expect(view.lastReadAt).toBe(own);
  expect(readers).toHaveLength(5);
});

test("every viewer hands on the shared list of who is here; only others typing now are shown", async () => {
  for (const [n, typists] of [
    [3, ["P6"]],
    [6, ["P3"]],
    [1, ["P3", "P6"]],
  ] as const) {
    const view = await viewAs(n);
    expect(view.here).toBe(present.here);
    expect(view.typing.map((t) => t.name), `as ${n}`).toEqual(typists);
  }
});

// Who is here is looked up by id in a long shared list, and read through in a short one.
const hereOf = (ns: number[]): Presence => ({ here: ns.map((n) => ({ ...face(n), userId: id(n) })), typing: [] });
const upTo = (n: number) => Array.from({ length: n }, (_, i) => i + 1);
const many = { ...hereOf(upTo(200)), here: Object.freeze(hereOf(upTo(200)).here) as Presence["here"] };
test.each([
  ["in a long list, first", many, 1, 199],
  ["in a long list, last", many, 200, 199],
  ["not in a long list", many, 201, 200],
  ["in a long list not frozen", hereOf(upTo(200)), 7, 199],
  ["in a short list", hereOf([3, 6]), 6, 1],
  ["not in a short list", hereOf([3, 6]), 1, 2],
  ["alone", hereOf([]), 1, 0],
])("others here, the caller %s", (_what, present, n, others) => {
  expect(othersHereCount(present, id(n))).toBe(others);
  // Asked again of the same list, by someone else.
  expect(othersHereCount(present, id(n + 1000))).toBe(present.here.length);
});
