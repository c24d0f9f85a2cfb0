// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, useRef } from "react";
import { fakeBackend } from "@/testing/fakeBackend";
import { fakeMedia, mount } from "@/testing/mount";
import type { ReactionForMe } from "@/data/reactions";
import type { NewSinceWindow } from "./viewLogic";

// The view's side of the celebration over a fake backend: when a burst is set,
// what waits for the catch-up bar, and which watermark goes out.

const backend = fakeBackend();
vi.mock("@/data/reactions", () => ({
  useReactionsForMe: backend.query("reactions:forMe"),
  useMarkCelebrated: backend.mutation("reactions:markCelebrated"),
}));
vi.mock("@/sealing/useDecryption", () => ({ useDecryption: () => 0, readTextAt: () => undefined }));
vi.mock("./emojiAnimation", () => ({ preloadEmojiAnimation: () => {} }));
const { useCelebration } = await import("./useCelebration");

const OPEN = 1_000_000;
const W: NewSinceWindow = { since: OPEN - 60_000, until: OPEN };
const rx = (id: string, messageId: string, at: number, emoji = "👍"): ReactionForMe =>
  ({ _id: id, messageId, emoji, at, by: { name: "Bo Renner" }, enc: null, excerpt: `text of ${messageId}` }) as unknown as ReactionForMe;

// The page's visibility and a hand-driven intersection observer.
let hidden = false;
Object.defineProperty(document, "visibilityState", { get: () => (hidden ? "hidden" : "visible"), configurable: true });
type Watch = { cb: IntersectionObserverCallback; targets: Element[]; off: boolean };
let watches: Watch[];
class FakeObserver {
  w: Watch;
  constructor(cb: IntersectionObserverCallback) {
    this.w = { cb, targets: [], off: false };
    watches.push(this.w);
  }
  observe(el: Element) {
    this.w.targets.push(el);
  }
  disconnect() {
    this.w.off = true;
  }
}
const seen = (ratio: number, height: number) =>
  act(() => {
    for (const w of watches.filter((x) => !x.off)) {
      w.cb([{ isIntersecting: true, intersectionRatio: ratio, intersectionRect: { height } } as unknown as IntersectionObserverEntry], w as never);
    }
  });

let fx: ReturnType<typeof useCelebration>;
const scrolled: string[] = [];
function View({ rows, reactionFx = "burst" }: { rows: string[]; reactionFx?: string }) {
  const area = useRef<HTMLDivElement>(null);
  fx = useCelebration({
    spaceId: "s1",
    reactionFx,
    profileLoaded: true,
    ready: true,
    window: W,
    area,
    scrollToTarget: (selector, then) => {
      scrolled.push(selector);
      then();
    },
    rowsKey: rows,
  });
  return (
    <div ref={area} className="convo-scroll">
      {rows.map((id) => (
        <div key={id} data-mid={id} className="msg mine" />
      ))}
    </div>
  );
}

const marks = () => backend.calls.filter(([n]) => n === "reactions:markCelebrated").map(([, a]) => (a as { upTo: number }).upTo);
let media: ReturnType<typeof fakeMedia>;

beforeEach(() => {
  vi.useFakeTimers();
  backend.reset();
  hidden = false;
  watches = [];
  scrolled.length = 0;
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  media = fakeMedia(new Set());
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("live reactions", () => {
  it("burst once the row is half in view or 90 px of it; the end reports the latest time", () => {
    backend.answers.set("reactions:forMe", [rx("a", "m1", OPEN + 5_000, "👍"), rx("b", "m1", OPEN + 6_000, "🔥")]);
    const view = mount(<View rows={["m1"]} />);
    expect(watches[0].targets.map((t) => t.getAttribute("data-mid"))).toEqual(["m1"]);
    seen(0.3, 40);
    expect(fx.celebration).toBeNull();
    seen(0.3, 90);
    expect(fx.celebration).toMatchObject({ key: "a", emojis: ["👍", "🔥"], names: ["Bo"], group: ["a", "b"], upTo: OPEN + 6_000 });
    expect(fx.celebration!.excerpt).toBeUndefined();
    expect(marks()).toEqual([]);
    act(() => fx.onDone());
    expect(fx.celebration).toBeNull();
    expect(marks()).toEqual([OPEN + 6_000]);
    view.unmount();
  });

  it("a message outside the list bursts after 400 ms with its text", () => {
    backend.answers.set("reactions:forMe", [rx("a", "gone", OPEN + 5_000)]);
    const view = mount(<View rows={["m1"]} />);
    act(() => void vi.advanceTimersByTime(399));
    expect(fx.celebration).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(fx.celebration).toMatchObject({ messageId: "gone", excerpt: "text of gone" });
    view.unmount();
  });

  it("waits while the page is hidden and bursts when it shows again", () => {
    hidden = true;
    backend.answers.set("reactions:forMe", [rx("a", "gone", OPEN + 5_000)]);
    const view = mount(<View rows={[]} />);
    act(() => void vi.advanceTimersByTime(5_000));
    expect(fx.celebration).toBeNull();
    act(() => {
      hidden = false;
      document.dispatchEvent(new Event("visibilitychange"));
    });
    act(() => void vi.advanceTimersByTime(400));
    expect(fx.celebration).toMatchObject({ key: "a" });
    view.unmount();
  });

  it.each([
    ["the effect is off", "off", false],
    ["the system asks for reduced motion", "burst", true],
  ])("when %s every reaction is reported celebrated at once and none bursts", (_, reactionFx, reduced) => {
    media.set("(prefers-reduced-motion: reduce)", reduced);
    backend.answers.set("reactions:forMe", [rx("old", "m1", OPEN - 5_000), rx("new", "m1", OPEN + 5_000)]);
    const view = mount(<View rows={["m1"]} reactionFx={reactionFx} />);
    seen(1, 200);
    expect(fx.celebration).toBeNull();
    expect(marks()).toEqual([OPEN + 5_000]);
    view.unmount();
  });
});

describe("reactions from while away", () => {
  const away = [rx("a", "m1", OPEN - 9_000), rx("b", "m2", OPEN - 8_000), rx("c", "m1", OPEN + 2_000)];

  it("wait for the bar, counted by message; the pill scrolls to the first and bursts it there", () => {
    backend.answers.set("reactions:forMe", away);
    const view = mount(<View rows={["m1", "m2"]} />);
    seen(1, 200);
    act(() => void vi.advanceTimersByTime(1_000));
    expect(fx.celebration).toBeNull();
    expect(fx.catchUp.count).toBe(2);
    act(() => fx.catchUp.show());
    expect(scrolled).toEqual(['[data-mid="m1"]']);
    expect(fx.celebration).toMatchObject({ messageId: "m1", group: ["a", "c"] });
    expect(fx.catchUp.count).toBe(1);
    view.unmount();
  });

  it("dismissing sets them aside; the mark waits for a burst still playing before them", () => {
    backend.answers.set("reactions:forMe", away);
    const view = mount(<View rows={["m1", "m2"]} />);
    act(() => fx.catchUp.show());
    act(() => fx.catchUp.dismiss());
    // "b" is set aside, but "a" before it is still on screen.
    expect(marks()).toEqual([]);
    act(() => fx.onDone());
    expect(marks()).toEqual([OPEN + 2_000]);
    view.unmount();
  });
});
