import { describe, expect, test } from "vitest";
import { getFunctionName, type FunctionReference } from "convex/server";
import type { OptimisticLocalStore } from "convex/browser";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { optimisticEdit, optimisticReact, optimisticRemove, optimisticSend, toggledReactions, type Message } from "./messages";
import { optimisticTable } from "./spaces";

// A local query cache as the client keeps it: results by function and arguments.
function cache(entries: [FunctionReference<"query">, unknown, unknown][]) {
  const map = new Map<string, { name: string; args: unknown; value: unknown }>();
  const key = (q: FunctionReference<"query">, args: unknown) => `${getFunctionName(q)}|${JSON.stringify(args)}`;
  for (const [q, args, value] of entries) map.set(key(q, args), { name: getFunctionName(q), args, value });
  const store = {
    getQuery: (q: FunctionReference<"query">, args: unknown) => map.get(key(q, args))?.value,
    getAllQueries: (q: FunctionReference<"query">) =>
      [...map.values()].filter((e) => e.name === getFunctionName(q)).map(({ args, value }) => ({ args, value })),
    setQuery: (q: FunctionReference<"query">, args: unknown, value: unknown) =>
      map.set(key(q, args), { name: getFunctionName(q), args, value }),
  };
  return { store: store as unknown as OptimisticLocalStore, get: (q: FunctionReference<"query">, args: unknown) => store.getQuery(q, args) as never };
}

const companyA = "cA" as Id<"companies">;
const companyB = "cB" as Id<"companies">;
const profile = (name: string, companyId: Id<"companies">) => ({ userId: `u-${name}`, name, handle: name.toLowerCase(), avatarColor: 3, photo: null, companyId });
const enc = { v: 1, iv: "iv", ct: "ct" };
const msg = (id: string, extra: Partial<Message> = {}) =>
  ({ _id: id, _creationTime: 1, kind: "text", authorId: "u", author: { name: "A", handle: "a", avatarColor: 0, photo: null }, mine: false, reactions: [], replyCount: 0, repliers: [], mentionsMe: false, ...extra }) as Message;
const S = { spaceId: "S" };

describe("optimisticSend", () => {
  test("adds a pending row from the active company's profile, not another company's", () => {
    const c = cache([
      [api.profiles.me, { companyId: companyB }, profile("Other", companyB)],
      [api.profiles.me, { companyId: companyA }, profile("Ada", companyA)],
      [api.messages.list, S, [msg("m1")]],
    ]);
    optimisticSend(companyA)(c.store, { ...S, enc, mentionHandles: [] });
    const list = c.get(api.messages.list, S) as Message[];
    expect(list).toHaveLength(2);
    expect(list[1]).toMatchObject({ kind: "text", enc, mine: true, pending: true, authorId: "u-Ada", author: { name: "Ada" } });
    expect(list[1]._id).toMatch(/^optimistic-[0-9a-f-]{36}$/);
  });

  test.each([
    ["a thread reply", [[api.messages.list, S, []], [api.profiles.me, { companyId: companyA }, profile("Ada", companyA)]], { parentId: "p" }],
    ["a list not loaded", [[api.profiles.me, { companyId: companyA }, profile("Ada", companyA)]], {}],
    ["only another company's profile", [[api.messages.list, S, []], [api.profiles.me, { companyId: companyB }, profile("B", companyB)]], {}],
  ] as const)("adds nothing for %s", (_what, entries, extra) => {
    const c = cache(entries as never);
    optimisticSend(companyA)(c.store, { ...S, enc, mentionHandles: [], ...(extra as object) } as never);
    expect(c.get(api.messages.list, S) ?? []).toEqual([]);
  });
});

describe("edit and remove patch every cached list", () => {
  test("an edit replaces a plain body by the box; a delete empties reactions", () => {
    const c = cache([[api.messages.list, S, [msg("m1", { body: "plain", reactions: [{ emoji: "👍", count: 1, mine: true }] }), msg("m2")]]]);
    optimisticEdit(c.store, { messageId: "m1" as Id<"messages">, enc });
    const [edited, m2] = c.get(api.messages.list, S) as Message[];
    let m1 = edited;
    expect(m1.body).toBeUndefined();
    expect(m1.enc).toEqual(enc);
    expect(m1.editedAt).toBeTypeOf("number");
    expect(m2).toEqual(msg("m2"));
    optimisticRemove(c.store, { messageId: "m1" as Id<"messages"> });
    [m1] = c.get(api.messages.list, S) as Message[];
    expect(m1.deletedAt).toBeTypeOf("number");
    expect(m1.reactions).toEqual([]);
  });
});

describe("reactions", () => {
  const r = (emoji: string, count: number, mine = false) => ({ emoji, count, mine });
  test.each([
    ["same emoji lowers mine", [r("👍", 2, true)], "👍", [r("👍", 1)]],
    ["another emoji moves it", [r("👍", 2, true)], "🔥", [r("👍", 1), r("🔥", 1, true)]],
    ["the last one of mine goes", [r("👍", 1, true)], "👍", []],
    ["joins an existing emoji in place", [r("🔥", 1), r("👍", 1)], "🔥", [r("🔥", 2, true), r("👍", 1)]],
  ])("%s", (_what, before, emoji, after) => {
    expect(toggledReactions(before, emoji)).toEqual(after);
  });

  test("the cached list shows the new reactions", () => {
    const c = cache([[api.messages.list, S, [msg("m1")]]]);
    optimisticReact(c.store, { messageId: "m1" as Id<"messages">, emoji: "🎉" });
    expect((c.get(api.messages.list, S) as Message[])[0].reactions).toEqual([r("🎉", 1, true)]);
  });
});

describe("optimisticTable", () => {
  const view = { kind: "loop", onTheTable: null };
  test.each([
    ["a sealed message shows empty text and its box", msg("m1", { enc }), { text: "", enc }],
    ["a plain message shows its body", msg("m1", { body: "hi" }), { text: "hi", enc: null }],
    ["an unknown message reads 'A message'", msg("other"), { text: "A message", enc: null }],
  ])("%s", (_what, listed, expected) => {
    const c = cache([
      [api.spaces.get, S, view],
      [api.messages.list, S, [listed]],
      [api.profiles.me, { companyId: companyA }, profile("Ada", companyA)],
    ]);
    optimisticTable(companyA)(c.store, { ...S, messageId: "m1" as Id<"messages"> });
    expect((c.get(api.spaces.get, S) as { onTheTable: unknown }).onTheTable).toMatchObject({ ...expected, messageId: "m1", mine: true, setBy: { name: "Ada" } });
    optimisticTable(companyA)(c.store, S);
    expect((c.get(api.spaces.get, S) as { onTheTable: unknown }).onTheTable).toBeNull();
  });
});
