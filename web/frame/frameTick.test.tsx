// @vitest-environment happy-dom
import { act, useSyncExternalStore } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ConvexReactClient } from "convex/react";
import { render, type Screen } from "@/testing/render";
import { inNextFrame, onArrival, tellByFrame } from "./frameTick";

// Frames come when the test says so.
let frames: FrameRequestCallback[] = [];
const drawFrame = () => {
  const due = frames;
  frames = [];
  for (const run of due) run(performance.now());
};

let screen: Screen | undefined;
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
});
afterEach(() => {
  screen?.unmount();
  screen = undefined;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** A client whose transitions the test makes; `told` is what its subscribers heard. */
function fakeClient() {
  const told: string[][] = [];
  type Fake = { transition(t: string[]): void; mutation(optimistic: string[]): Promise<void> };
  const client: Fake = {
    transition: (tokens) => told.push(tokens),
    // As the library does: the optimistic update's transition before the first wait.
    mutation(optimistic) {
      this.transition(optimistic);
      return Promise.resolve();
    },
  };
  tellByFrame(client as unknown as ConvexReactClient);
  return { told, arrive: (tokens: string[]) => client.transition(tokens), mutate: (optimistic: string[]) => client.mutation(optimistic) };
}

describe("tellByFrame", () => {
  test("transitions arriving between frames are told once, at the frame, with every query they touched", () => {
    const { told, arrive } = fakeClient();
    arrive(["list"]);
    arrive(["list", "rail"]);
    arrive(["space"]);
    expect(told).toEqual([]);
    drawFrame();
    expect(told.map((t) => [...t].sort())).toEqual([["list", "rail", "space"]]);
    drawFrame();
    expect(told).toHaveLength(1);
    arrive(["list"]);
    drawFrame();
    expect(told[1]).toEqual(["list"]);
  });

  test("a mutation's optimistic update is told at once, after the answers waiting before it", () => {
    const { told, arrive, mutate } = fakeClient();
    arrive(["list"]);
    void mutate(["profile"]);
    expect(told.map((t) => [...t].sort())).toEqual([["list", "profile"]]);
    // Nothing is left for the frame, and an answer after the click waits for one again.
    drawFrame();
    expect(told).toHaveLength(1);
    arrive(["rail"]);
    expect(told).toHaveLength(1);
    drawFrame();
    expect(told[1]).toEqual(["rail"]);
  });

  test("a page that draws no frames (hidden) is still told, 100 ms later", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { told, arrive } = fakeClient();
    arrive(["list"]);
    vi.advanceTimersByTime(99);
    expect(told).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(told).toEqual([["list"]]);
    // The frame that comes late tells nothing twice.
    drawFrame();
    expect(told).toHaveLength(1);
  });
});

describe("onArrival", () => {
  test("looks are called as answers arrive, before the frame tells the subscribers; a failing look stops neither", () => {
    const { told, arrive } = fakeClient();
    const seen: number[] = [];
    const offBroken = onArrival(() => {
      throw new Error("broken look");
    });
    const off = onArrival(() => seen.push(told.length));
    arrive(["list"]);
    arrive(["rail"]);
    expect(seen).toEqual([0, 0]);
    drawFrame();
    expect(told).toHaveLength(1);
    off();
    offBroken();
    arrive(["list"]);
    expect(seen).toHaveLength(2);
    drawFrame();
  });
});

describe("inNextFrame", () => {
  test("stores changed in one frame render the page once, before the frame callback returns", async () => {
    // Two sources (the backend's answers, the opened boxes) that change many times a frame.
    const make = () => {
      let value = 0;
      const listeners = new Set<() => void>();
      const tell = () => listeners.forEach((l) => l());
      return {
        bump: () => {
          value++;
          inNextFrame(tell);
        },
        subscribe: (l: () => void) => (listeners.add(l), () => void listeners.delete(l)),
        read: () => value,
      };
    };
    const answers = make();
    const boxes = make();
    let renders = 0;
    function Page() {
      renders++;
      const a = useSyncExternalStore(answers.subscribe, answers.read);
      const b = useSyncExternalStore(boxes.subscribe, boxes.read);
      return <p>{`${a} ${b}`}</p>;
    }
    screen = await render(<Page />);
    const before = renders;
    for (let i = 0; i < 5; i++) {
      answers.bump();
      boxes.bump();
    }
    expect(screen.text()).toBe("0 0");
    // Outside act: the render must happen within the frame callback itself.
    const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    env.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      drawFrame();
      expect(screen.text()).toBe("5 5");
    } finally {
      env.IS_REACT_ACT_ENVIRONMENT = true;
    }
    expect(renders - before).toBe(1);
    await act(async () => {});
    expect(renders - before).toBe(1);
  });

  test("one failing run leaves the others of its frame their turn, then fails the frame", () => {
    const ran: string[] = [];
    inNextFrame(() => {
      throw new Error("broken listener");
    });
    inNextFrame(() => ran.push("second"));
    expect(drawFrame).toThrow("broken listener");
    expect(ran).toEqual(["second"]);
    // The queue is not stuck: the next frame runs what is queued for it.
    inNextFrame(() => ran.push("next"));
    drawFrame();
    expect(ran).toEqual(["second", "next"]);
  });
});
