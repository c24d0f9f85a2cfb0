// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { render } from "@/testing/render";
import type { Celebration } from "./celebration";

// The overlay over a small page: when it ends, what it mounts, and what it leaves
// behind on the bubble. Emoji loading is recorded, not done.

const mounts: { emoji: string; signal: AbortSignal; done: () => void }[] = [];
vi.mock("./emojiAnimation", () => ({
  mountEmojiAnimation: (_el: HTMLElement, emoji: string, signal: AbortSignal, done: () => void) => {
    mounts.push({ emoji, signal, done });
    return Promise.resolve();
  },
}));
const { ReactionBurst, BURST_MS, EXIT_MS, GENTLE_MS } = await import("./ReactionBurst");

type FakeAnimation = { keyframes: Keyframe[]; cancelled: boolean; onfinish: (() => void) | null; cancel(): void };
let animations: FakeAnimation[];

const burst = (over: Partial<Celebration> = {}): Celebration => ({
  key: "r1",
  messageId: "m1",
  emojis: ["👍", "🔥", "🙏"],
  more: 2,
  names: ["Bo", "Cy"],
  group: ["r1", "r2"],
  upTo: 5,
  ...over,
});

function page({ area = true, row = true } = {}) {
  document.body.innerHTML = area
    ? `<div class="convo-scroll">${row ? '<div class="msg mine" data-mid="m1"><div class="bubble">Slides are ready</div></div>' : ""}</div>`
    : "";
  return document.querySelector<HTMLElement>(".bubble");
}

beforeEach(() => {
  vi.useFakeTimers();
  mounts.length = 0;
  animations = [];
  Element.prototype.animate = function (keyframes: Keyframe[]) {
    const a: FakeAnimation = { keyframes, cancelled: false, onfinish: null, cancel: () => (a.cancelled = true) };
    animations.push(a);
    return a as unknown as Animation;
  } as typeof Element.prototype.animate;
});
afterEach(() => {
  vi.useRealTimers();
});

const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const inner = () => document.querySelector(".burst-inner")!;

describe("ReactionBurst", () => {
  it("gentle: still emoji, +2 and the caption in the page body; swells my bubble from its right corner and ends after 1.5 s and the exit", async () => {
    const bubble = page();
    const done = vi.fn();
    const screen = await render(<ReactionBurst burst={burst()} mode="gentle" onDone={done} />);
    const overlay = document.querySelector(".burst")!;
    expect(screen.container.contains(overlay)).toBe(false);
    expect(overlay.getAttribute("aria-hidden")).toBe("true");
    expect([...overlay.querySelectorAll(".burst-emoji .burst-text")].map((e) => e.textContent)).toEqual(["👍", "🔥", "🙏"]);
    expect(overlay.querySelector(".burst-more")!.textContent).toBe("+2");
    expect(overlay.querySelector(".burst-by")!.textContent).toBe("Bo and Cy");
    expect(mounts).toEqual([]);
    expect(bubble!.style.transformOrigin).toBe("bottom right");
    expect(animations[0].keyframes.at(-1)).toEqual({ transform: "scale(1.14)" });

    await advance(GENTLE_MS - 1);
    expect(inner().className).toBe("burst-inner");
    await advance(1);
    expect(inner().className).toBe("burst-inner leaving");
    // Settling eases back and lets go of the anchor once it has.
    expect(animations[1].keyframes).toEqual([{ transform: "scale(1.14)" }, { transform: "scale(1)" }]);
    expect(animations[0].cancelled).toBe(true);
    animations[1].onfinish!();
    expect(bubble!.style.transformOrigin).toBe("");
    await advance(EXIT_MS - 1);
    expect(done).not.toHaveBeenCalled();
    await advance(1);
    expect(done).toHaveBeenCalledTimes(1);
    screen.unmount();
  });

  it("burst: mounts each emoji; the first one's end finishes it, the others' do not", async () => {
    page();
    const done = vi.fn();
    const screen = await render(<ReactionBurst burst={burst()} mode="burst" onDone={done} />);
    expect(mounts.map((m) => m.emoji)).toEqual(["👍", "🔥", "🙏"]);
    await act(async () => mounts[1].done());
    expect(inner().className).toBe("burst-inner");
    await act(async () => mounts[0].done());
    expect(inner().className).toBe("burst-inner leaving");
    await advance(EXIT_MS);
    expect(done).toHaveBeenCalledTimes(1);
    // The timer that would have ended it changes nothing now.
    await advance(BURST_MS);
    expect(done).toHaveBeenCalledTimes(1);
    screen.unmount();
  });

  it("without an animation's end, its timer finishes it after 3.2 s", async () => {
    page();
    const done = vi.fn();
    const screen = await render(<ReactionBurst burst={burst()} mode="burst" onDone={done} />);
    await advance(BURST_MS + EXIT_MS - 1);
    expect(done).not.toHaveBeenCalled();
    await advance(1);
    expect(done).toHaveBeenCalledTimes(1);
    screen.unmount();
  });

  it("going early stops the loading, cancels the swell and never calls done", async () => {
    const bubble = page();
    const done = vi.fn();
    const screen = await render(<ReactionBurst burst={burst()} mode="burst" onDone={done} />);
    screen.unmount();
    expect(mounts.every((m) => m.signal.aborted)).toBe(true);
    expect(animations[0].cancelled).toBe(true);
    expect(bubble!.style.transformOrigin).toBe("");
    await advance(BURST_MS + EXIT_MS);
    expect(done).not.toHaveBeenCalled();
  });

  it("a message not in the list bursts with its quoted text and swells nothing", async () => {
    page({ row: false });
    const done = vi.fn();
    const screen = await render(<ReactionBurst burst={burst({ excerpt: "Slides are ready", names: ["Bo"] })} mode="gentle" onDone={done} />);
    expect(document.querySelector(".burst-by")!.textContent).toBe("Bo · “Slides are ready”");
    expect(animations).toEqual([]);
    expect(done).not.toHaveBeenCalled();
    screen.unmount();
  });

  it.each([
    ["no list on the page", { area: false }],
    ["neither the bubble nor an excerpt", { row: false }],
  ])("with %s it is done at once", async (_, shape) => {
    page(shape);
    const done = vi.fn();
    const screen = await render(<ReactionBurst burst={burst()} mode="burst" onDone={done} />);
    expect(done).toHaveBeenCalledTimes(1);
    expect(mounts).toEqual([]);
    screen.unmount();
  });
});
