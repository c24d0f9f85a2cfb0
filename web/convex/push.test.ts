import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { newBackend, person, type Backend } from "../testing/backendFixture";

const tokens = (t: Backend) =>
  t.run(async (ctx) => (await ctx.db.query("pushTokens").collect()).map(({ token, userId, platform }) => ({ token, userId, platform })));

describe("push.register", () => {
  test("a token belongs to one user at a time: registering it moves it", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const bo = await person(t, "Bo");
    await ada.as.mutation(api.push.register, { token: "tok-1", platform: "android" });
    await ada.as.mutation(api.push.register, { token: "tok-1", platform: "android" });
    await ada.as.mutation(api.push.register, { token: "tok-2", platform: "ios" });
    expect(await tokens(t)).toEqual([
      { token: "tok-1", userId: ada.userId, platform: "android" },
      { token: "tok-2", userId: ada.userId, platform: "ios" },
    ]);
    await bo.as.mutation(api.push.register, { token: "tok-1", platform: "android" });
    expect(await tokens(t)).toEqual([
      { token: "tok-1", userId: bo.userId, platform: "android" },
      { token: "tok-2", userId: ada.userId, platform: "ios" },
    ]);
  });

  test.each([
    ["signed out", (t: Backend) => t.mutation(api.push.register, { token: "tok", platform: "ios" }), "Sign in first."],
    ["an empty token", async (t: Backend) => (await person(t, "Ada")).as.mutation(api.push.register, { token: "", platform: "ios" }), "isn't a push token"],
    ["a token with blanks", async (t: Backend) => (await person(t, "Ada")).as.mutation(api.push.register, { token: "a b", platform: "ios" }), "isn't a push token"],
    ["an overlong token", async (t: Backend) => (await person(t, "Ada")).as.mutation(api.push.register, { token: "x".repeat(4097), platform: "ios" }), "isn't a push token"],
    ["an unknown platform", async (t: Backend) => (await person(t, "Ada")).as.mutation(api.push.register, { token: "tok", platform: "web" as "ios" }), /web/],
  ])("refuses %s", async (_what, call, message) => {
    const t = newBackend();
    await expect(call(t)).rejects.toThrow(message);
    expect(await tokens(t)).toEqual([]);
  });

  test("one user holds a bounded number of tokens; the oldest gives way", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    for (let i = 0; i < 21; i++) await ada.as.mutation(api.push.register, { token: `tok-${i}`, platform: "ios" });
    const held = (await tokens(t)).map((r) => r.token);
    expect(held).toHaveLength(20);
    expect(held).not.toContain("tok-0");
    expect(held).toContain("tok-20");
  });
});

test("signing out detaches the tokens of that session only, and ends it", async () => {
  const t = newBackend();
  const ada = await person(t, "Ada");
  const bo = await person(t, "Bo");
  await ada.as.mutation(api.push.register, { token: "phone", platform: "android" });
  await bo.as.mutation(api.push.register, { token: "bo-phone", platform: "ios" });
  await ada.as.action(api.auth.signOut, {});
  expect((await tokens(t)).map((r) => r.token)).toEqual(["bo-phone"]);
  const sessions = await t.run((ctx) => ctx.db.query("authSessions").collect());
  expect(sessions.map((s) => s.userId as Id<"users">)).toEqual([bo.userId]);
  await expect(ada.as.mutation(api.push.register, { token: "phone", platform: "android" })).rejects.toThrow("Sign in first.");
});
