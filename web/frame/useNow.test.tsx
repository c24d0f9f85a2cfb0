// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { TOUCH_QUERY, WIDE_QUERY, useNow, useTouch, useWide } from "./useNow";
import { fakeMedia, mount } from "@/testing/mount";

function Now({ active, interval }: { active: boolean; interval?: number }) {
  return <b>{useNow(active, interval)}</b>;
}
const shown = (host: HTMLElement) => Number(host.textContent);

describe("useNow", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it("ticks every interval while active, from the time of the first render", () => {
    const m = mount(<Now active interval={30_000} />);
    expect(shown(m.host)).toBe(1_000_000);
    act(() => vi.advanceTimersByTime(29_999));
    expect(shown(m.host)).toBe(1_000_000);
    act(() => vi.advanceTimersByTime(1));
    expect(shown(m.host)).toBe(1_030_000);
    m.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stays put while inactive and refreshes only one interval after turning on", () => {
    const m = mount(<Now active={false} />);
    act(() => vi.advanceTimersByTime(10_000));
    expect(shown(m.host)).toBe(1_000_000);
    expect(vi.getTimerCount()).toBe(0);
    m.rerender(<Now active />);
    expect(shown(m.host)).toBe(1_000_000);
    act(() => vi.advanceTimersByTime(1000));
    expect(shown(m.host)).toBe(1_011_000);
    m.unmount();
  });

  it("restarts the interval when it changes", () => {
    const m = mount(<Now active interval={60_000} />);
    act(() => vi.advanceTimersByTime(50_000));
    m.rerender(<Now active interval={1000} />);
    act(() => vi.advanceTimersByTime(1000));
    expect(shown(m.host)).toBe(1_051_000);
    expect(vi.getTimerCount()).toBe(1);
    m.unmount();
  });
});

describe("useWide and useTouch", () => {
  function Layout() {
    return <b>{`${useWide()} ${useTouch()}`}</b>;
  }

  it("follow their media queries' change events and let go on unmount", () => {
    const media = fakeMedia(new Set([TOUCH_QUERY]));
    const m = mount(<Layout />);
    expect(m.host.textContent).toBe("false true");
    media.set(WIDE_QUERY, true);
    expect(m.host.textContent).toBe("true true");
    media.set(TOUCH_QUERY, false);
    expect(m.host.textContent).toBe("true false");
    m.unmount();
    expect(media.listeners(WIDE_QUERY)).toBe(0);
    expect(media.listeners(TOUCH_QUERY)).toBe(0);
  });

  it("ask the browser once per query and stay subscribed across renders", () => {
    const media = fakeMedia(new Set());
    const fake = window.matchMedia;
    const asked: string[] = [];
    window.matchMedia = ((query: string) => {
      asked.push(query);
      return fake(query);
    }) as typeof window.matchMedia;
    const m = mount(<Layout />);
    for (let i = 0; i < 5; i++) m.rerender(<Layout />);
    expect(asked.sort()).toEqual([TOUCH_QUERY, WIDE_QUERY].sort());
    expect(media.listeners(WIDE_QUERY)).toBe(1);
    media.set(WIDE_QUERY, true);
    expect(m.host.textContent).toBe("true false");
    m.unmount();
    expect(media.listeners(WIDE_QUERY)).toBe(0);
  });

  it("read the browser's answer again only when it changes, not on every render", () => {
    const media = fakeMedia(new Set());
    const fake = window.matchMedia;
    let reads = 0;
    window.matchMedia = ((query: string) => {
      const list = fake(query);
      return new Proxy(list, {
        get(target, name) {
          if (name === "matches") reads++;
          return Reflect.get(target, name);
        },
      });
    }) as typeof window.matchMedia;
    const m = mount(<Layout />);
    for (let i = 0; i < 20; i++) m.rerender(<Layout />);
    const settled = reads;
    expect(settled).toBeLessThanOrEqual(6);
    media.set(WIDE_QUERY, true);
    expect(m.host.textContent).toBe("true false");
    expect(reads - settled).toBeLessThanOrEqual(2);
    m.unmount();
  });
});
