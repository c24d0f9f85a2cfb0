// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { fakeMedia, mount } from "@/testing/mount";
import { TypedPhrase } from "./TypedPhrase";

const PHRASES = ["me a line.", "it."];
const REDUCE = "(prefers-reduced-motion: reduce)";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, "random").mockReturnValue(0); // every typed character then pauses 55 ms
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const typed = (host: HTMLElement) => host.querySelector("span")!;

describe("TypedPhrase", () => {
  it("holds 2 s, erases one character per 26 ms, waits 260 ms, types the next and holds again", () => {
    fakeMedia(new Set());
    const m = mount(<TypedPhrase phrases={PHRASES} running />);
    const el = typed(m.host);
    expect(el.textContent).toBe("me a line.");
    advance(1999);
    expect(el.hasAttribute("data-typing")).toBe(false);
    advance(1);
    expect([el.textContent, el.hasAttribute("data-typing")]).toEqual(["me a line", true]);
    advance(26 * 9);
    expect(el.textContent).toBe("");
    advance(26 + 259);
    expect(el.textContent).toBe("");
    advance(1);
    expect(el.textContent).toBe("i");
    advance(55 * 2);
    expect([el.textContent, el.hasAttribute("data-typing")]).toEqual(["it.", true]);
    advance(55);
    expect(el.hasAttribute("data-typing")).toBe(false);
    // After the last phrase comes the first again.
    advance(2000 + 26 * 3 + 260 + 55 * 10);
    expect(el.textContent).toBe("me a line.");
    m.unmount();
  });

  it("stops where it is when no longer running", () => {
    fakeMedia(new Set());
    const m = mount(<TypedPhrase phrases={PHRASES} running />);
    advance(2000 + 26 * 3);
    const frozen = typed(m.host).textContent;
    m.rerender(<TypedPhrase phrases={PHRASES} running={false} />);
    advance(10_000);
    expect(typed(m.host).textContent).toBe(frozen);
    m.unmount();
  });

  it.each([
    ["while not running", new Set<string>(), false],
    ["under reduced motion", new Set([REDUCE]), true],
  ])("shows the first phrase and never types %s", (_, media, running) => {
    fakeMedia(media);
    const m = mount(<TypedPhrase phrases={PHRASES} running={running} />);
    advance(30_000);
    expect(typed(m.host).textContent).toBe("me a line.");
    expect(typed(m.host).hasAttribute("data-typing")).toBe(false);
    m.unmount();
  });
});
