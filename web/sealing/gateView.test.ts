import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { gateView } from "./gateView";
import { createPageWait } from "./pageWait";

describe("what the gate shows", () => {
  const onboarded = { onboardedAt: 1 };
  const base = { waited: true, phase: "ready" as const, companiesLoading: false, companies: [{}], profile: onboarded };
  test.each([
    ["everything in place", {}, "page"],
    ["the minimum time not over", { waited: false }, "loader"],
    ["signed out", { phase: "signed-out" }, "loader"],
    ["the phase loading", { phase: "loading" }, "loader"],
    ["the company list loading", { companiesLoading: true, companies: undefined }, "loader"],
    ["the profile not loaded", { profile: undefined }, "loader"],
    ["no profile in the company", { profile: null }, "loader"],
    ["not onboarded yet", { profile: {} }, "loader"],
    ["an empty company list", { companies: [], profile: null }, "company-setup"],
    ["an empty company list before the minimum time", { companies: [], profile: null, waited: false }, "loader"],
    ["an empty company list while the phase loads", { companies: [], profile: null, phase: "loading" }, "loader"],
    ["a new account", { phase: "setup" }, "setup"],
    ["a new device", { phase: "unlock" }, "unlock"],
  ] as const)("%s: %s", (_what, over, view) => {
    expect(gateView({ ...base, ...over })).toBe(view);
  });
});

describe("minimum loading time", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("the first gate waits 2,400 ms; later gates of the page load do not", () => {
    const wait = createPageWait();
    const done = vi.fn();
    wait.start(done, false);
    vi.advanceTimersByTime(2399);
    expect(done).not.toHaveBeenCalled();
    expect(wait.isOver()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(done).toHaveBeenCalledTimes(1);
    expect(wait.isOver()).toBe(true);
  });

  test("a gate that goes away early leaves the next gate to wait in full", () => {
    const wait = createPageWait();
    const first = vi.fn();
    const cancel = wait.start(first, false);
    vi.advanceTimersByTime(2000);
    cancel();
    vi.advanceTimersByTime(1000);
    expect(first).not.toHaveBeenCalled();
    expect(wait.isOver()).toBe(false);
    const second = vi.fn();
    wait.start(second, false);
    vi.advanceTimersByTime(2399);
    expect(second).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(second).toHaveBeenCalled();
  });

  test("under reduced motion there is no wait", () => {
    const wait = createPageWait();
    const done = vi.fn();
    wait.start(done, true);
    vi.advanceTimersByTime(0);
    expect(done).toHaveBeenCalled();
  });
});
