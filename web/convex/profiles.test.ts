import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import { companyWith, newBackend, person } from "../testing/backendFixture";

describe("profiles.completeOnboarding", () => {
  test("stores the trimmed name and department, the shape and the time", async () => {
    const t = newBackend();
    const ada = await person(t, "ada@x");
    const companyId = await companyWith(t, ada);
    await ada.as.mutation(api.profiles.completeOnboarding, { companyId, name: " Ada Lind ", dept: " Academics ", shape: "leaf" });
    const me = await ada.as.query(api.profiles.me, { companyId });
    expect(me).toMatchObject({ name: "Ada Lind", handle: "ada", dept: "Academics", shape: "leaf" });
    expect(me!.onboardedAt).toBeGreaterThan(0);
    // Onboarding again with an empty department clears it.
    await ada.as.mutation(api.profiles.completeOnboarding, { companyId, name: "Ada", dept: "", shape: "kivo" });
    expect((await ada.as.query(api.profiles.me, { companyId }))?.dept).toBeUndefined();
  });

  test("handles stay unique in a company", async () => {
    const t = newBackend();
    const [a, b, c] = [await person(t, "Tilde One"), await person(t, "Tilde Two"), await person(t, "Åsa")];
    const companyId = await companyWith(t, a, [b, c]);
    const handles = (await a.as.query(api.companies.members, { companyId })).map((m) => m.handle);
    expect(handles.sort()).toEqual(["asa", "tilde", "tilde2"]);
    // Keeping one's own handle when renaming to the same first word.
    await a.as.mutation(api.profiles.completeOnboarding, { companyId, name: "Tilde", dept: "", shape: "kivo" });
    expect((await a.as.query(api.profiles.me, { companyId }))?.handle).toBe("tilde");
    await c.as.mutation(api.profiles.completeOnboarding, { companyId, name: "Tilde Three", dept: "", shape: "kivo" });
    expect((await c.as.query(api.profiles.me, { companyId }))?.handle).toBe("tilde3");
  });

  test.each([
    [{ name: "  ", dept: "", shape: "kivo" }, "Tell people your name."],
    [{ name: "n".repeat(61), dept: "", shape: "kivo" }, "Keep the name to 60 characters or fewer."],
    [{ name: "Ada", dept: "d".repeat(61), shape: "kivo" }, "Keep the department to 60 characters or fewer."],
    [{ name: "Ada", dept: "", shape: "blob" }, "Pick one of the message shapes."],
  ])("refuses %j and leaves the profile as it was", async (args, message) => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const companyId = await companyWith(t, ada);
    await expect(ada.as.mutation(api.profiles.completeOnboarding, { companyId, ...args })).rejects.toThrow(message);
    expect((await ada.as.query(api.profiles.me, { companyId }))?.onboardedAt).toBeUndefined();
  });

  test("only one's own profile in one's own company", async () => {
    const t = newBackend();
    const ada = await person(t, "Ada");
    const eve = await person(t, "Eve");
    const companyId = await companyWith(t, ada);
    const args = { companyId, name: "Eve", dept: "", shape: "kivo" };
    await expect(eve.as.mutation(api.profiles.completeOnboarding, args)).rejects.toThrow("not a member");
    await expect(t.mutation(api.profiles.completeOnboarding, args)).rejects.toThrow("Sign in first.");
    expect((await ada.as.query(api.profiles.me, { companyId }))?.name).toBe("Ada");
  });
});

test("auth.providers offers password only", async () => {
  expect(await newBackend().query(api.auth.providers, {})).toEqual({ google: false });
});
