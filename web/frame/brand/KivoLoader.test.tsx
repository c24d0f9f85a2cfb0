// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { KivoLoader, LOADER_LOOP_MS } from "./KivoLoader";
import { mount } from "@/testing/mount";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const caption = (host: HTMLElement) => host.querySelector(".loader-text")!.textContent;

describe("KivoLoader", () => {
  it("advances its captions every loop and stays on the last", () => {
    expect(LOADER_LOOP_MS).toBe(2400);
    const m = mount(<KivoLoader />);
    expect(caption(m.host)).toBe("Unlocking your conversations");
    act(() => vi.advanceTimersByTime(2399));
    expect(caption(m.host)).toBe("Unlocking your conversations");
    act(() => vi.advanceTimersByTime(1));
    expect(caption(m.host)).toBe("Catching up on what you missed");
    act(() => vi.advanceTimersByTime(2400));
    expect(caption(m.host)).toBe("Almost there");
    act(() => vi.advanceTimersByTime(60_000));
    expect(caption(m.host)).toBe("Almost there");
    m.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("shows a label unchanged and runs no timer", () => {
    const m = mount(<KivoLoader label="Setting things up" />);
    expect(vi.getTimerCount()).toBe(0);
    act(() => vi.advanceTimersByTime(10_000));
    expect(caption(m.host)).toBe("Setting things up");
    m.unmount();
  });

  it("recreates the caption element for each caption so its entrance replays", () => {
    const m = mount(<KivoLoader />);
    const first = m.host.querySelector(".loader-text");
    act(() => vi.advanceTimersByTime(2400));
    expect(m.host.querySelector(".loader-text")).not.toBe(first);
    m.unmount();
  });

  it("announces politely and hides the scene from assistive technology", () => {
    const m = mount(<KivoLoader />);
    const loader = m.host.querySelector(".loader")!;
    expect(loader.getAttribute("role")).toBe("status");
    expect(loader.getAttribute("aria-live")).toBe("polite");
    const stage = loader.querySelector(".loader-stage")!;
    expect(stage.getAttribute("aria-hidden")).toBe("true");
    expect([...stage.children].map((c) => c.className)).toEqual([
      "loader-pool",
      "loader-ring",
      "loader-ring r2",
      "loader-ring r3",
      "loader-splash s1",
      "loader-splash s2",
      "loader-splash s3",
      "loader-splash s4",
      "loader-kivo",
      "loader-bubble b1",
      "loader-bubble mine b2",
      "loader-bubble b3",
    ]);
    const img = stage.querySelector(".loader-kivo img")!;
    expect([img.getAttribute("src"), img.getAttribute("width"), img.getAttribute("height")]).toEqual(["/brand/kivo-mark-3d-small.png", "42", "56"]);
    for (const b of stage.querySelectorAll(".loader-bubble")) expect(b.querySelectorAll("i")).toHaveLength(3);
    m.unmount();
  });
});
