import { describe, expect, test } from "vitest";
import { sectionSummary, type SettingsProfile } from "./sections";

const fresh: SettingsProfile = { name: "Ada", handle: "ada", avatarColor: 3, photo: null, role: "member" };

describe("section summaries", () => {
  test("a profile without preferences reads as the defaults", () => {
    const input = { profile: fresh, companyName: "Korvel", ready: true };
    expect(sectionSummary("appearance", input)).toBe("100% text · Kivo shape");
    expect(sectionSummary("reactions", input)).toBe("Celebrate");
    expect(sectionSummary("sounds", input)).toBe("Ripple · taps on");
    expect(sectionSummary("profile", input)).toBe("Add your department");
    expect(sectionSummary("company", input)).toBe("Korvel");
    expect(sectionSummary("privacy", input)).toBe("Encrypted · unlocked here");
    expect(sectionSummary("account", input)).toBe("Signed in as Ada");
  });

  test("chosen preferences, an admin, a locked device", () => {
    const profile = { ...fresh, role: "admin" as const, dept: "Ops", textSize: 116, shape: "spine", reactionFx: "gentle", notifySound: "off", tapSound: false };
    const input = { profile, companyName: "Korvel", ready: false };
    expect(sectionSummary("appearance", input)).toBe("116% text · Spine shape");
    expect(sectionSummary("reactions", input)).toBe("Subtle");
    expect(sectionSummary("sounds", input)).toBe("Silent · taps off");
    expect(sectionSummary("profile", input)).toBe("Ops");
    expect(sectionSummary("company", input)).toBe("Korvel · you're an admin");
    expect(sectionSummary("privacy", input)).toBe("Locked");
  });

  test("while loading: blank profile and company, a plain account line", () => {
    const input = { profile: undefined, companyName: null, ready: false };
    expect(sectionSummary("profile", input)).toBe("");
    expect(sectionSummary("company", input)).toBe("");
    expect(sectionSummary("account", input)).toBe("Signed in");
  });
});
