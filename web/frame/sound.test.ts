import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { REST_AFTER_MS, playLand, playNotify, playSound, playTap, preloadSound, resetSoundEngineForTests, setTapSounds, unlockAudio } from "./sound";

// A stand-in audio context: a clock the test moves, and counts of what was made.
class FakeContext {
  static last: FakeContext;
  currentTime = 1;
  state: "suspended" | "running" = "running";
  oscillators = 0;
  played = 0;
  destination = {};
  resumeFails = false;
  constructor() {
    FakeContext.last = this;
  }
  suspended = 0;
  async resume() {
    if (this.resumeFails) throw new Error("no");
    this.state = "running";
  }
  async suspend() {
    this.suspended++;
    this.state = "suspended";
  }
  decodeAudioData = vi.fn(async () => ({ duration: 0.94 }));
  createOscillator() {
    this.oscillators++;
    const param = { setValueAtTime() {}, exponentialRampToValueAtTime() {} };
    return { type: "", frequency: param, connect: (n: unknown) => n, start() {}, stop() {} };
  }
  createGain() {
    const param = { setValueAtTime() {}, exponentialRampToValueAtTime() {} };
    return { gain: param, connect: (n: unknown) => n };
  }
  createBufferSource() {
    return { buffer: null, connect() {}, start: () => this.played++ };
  }
}

const fetchMock = vi.fn(async () => new Response(new Uint8Array([1, 2])));
beforeEach(() => {
  resetSoundEngineForTests();
  fetchMock.mockClear();
  vi.stubGlobal("window", { AudioContext: FakeContext });
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("taps", () => {
  test("three presses within 40 ms give one tap; one 50 ms after the last tap gives another", () => {
    unlockAudio();
    const ctx = FakeContext.last;
    playTap();
    ctx.currentTime += 0.02;
    playTap();
    ctx.currentTime += 0.02;
    playTap();
    expect(ctx.oscillators).toBe(1);
    ctx.currentTime += 0.01;
    playTap();
    expect(ctx.oscillators).toBe(2);
  });

  test("no tap or landing blip while the context is suspended; the landing follows the tap setting", () => {
    unlockAudio();
    const ctx = FakeContext.last;
    ctx.state = "suspended";
    playTap();
    playLand();
    expect(ctx.oscillators).toBe(0);
    ctx.state = "running";
    setTapSounds(false);
    playLand();
    expect(ctx.oscillators).toBe(0);
    setTapSounds(true);
    playLand();
    expect(ctx.oscillators).toBe(1);
  });
});

describe("recorded sounds", () => {
  test("a sound is fetched and decoded once, and each play starts a copy", async () => {
    await playSound("kivo2");
    await playSound("kivo2");
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock).toHaveBeenCalledWith("/sounds/kivo2.mp3");
    expect(FakeContext.last.played).toBe(2);
  });

  test("'off' is never fetched; a missing file stays silent", async () => {
    preloadSound("off");
    await playNotify("off");
    expect(fetchMock).not.toHaveBeenCalled();
    fetchMock.mockResolvedValueOnce(new Response("", { status: 404 }));
    await playSound("kivo3");
    await playSound("kivo3");
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(FakeContext.last.played).toBe(0);
  });

  test("a context that cannot resume plays nothing, without throwing", async () => {
    unlockAudio();
    FakeContext.last.state = "suspended";
    FakeContext.last.resumeFails = true;
    await playSound("kivo1");
    expect(FakeContext.last.played).toBe(0);
  });

  test("without an audio context every function is silent", async () => {
    vi.stubGlobal("window", {});
    await expect(playSound("kivo1")).resolves.toBeUndefined();
    expect(() => (playTap(), playLand(), unlockAudio(), preloadSound("kivo1"))).not.toThrow();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("resting", () => {
  // The fake context's clock follows the fake timers while it runs.
  const pass = async (ctx: FakeContext, ms: number) => {
    if (ctx.state === "running") ctx.currentTime += ms / 1000;
    await vi.advanceTimersByTimeAsync(ms);
  };

  test("a context that sounds nothing is suspended after the pause, and a tap wakes it", async () => {
    vi.useFakeTimers();
    unlockAudio();
    const ctx = FakeContext.last;
    await pass(ctx, REST_AFTER_MS - 10);
    expect(ctx.suspended).toBe(0);
    await pass(ctx, 20);
    expect([ctx.suspended, ctx.state]).toEqual([1, "suspended"]);
    playTap();
    await vi.advanceTimersByTimeAsync(0);
    expect([ctx.state, ctx.oscillators]).toEqual(["running", 1]);
    await pass(ctx, 100 + REST_AFTER_MS + 10);
    expect(ctx.suspended).toBe(2);
    playLand();
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.oscillators).toBe(2);
  });

  test("it keeps running while a sound plays and for the pause after it", async () => {
    vi.useFakeTimers();
    await playSound("kivo2"); // 0.94 s long
    const ctx = FakeContext.last;
    expect(ctx.played).toBe(1);
    await pass(ctx, 940 + REST_AFTER_MS - 20);
    expect(ctx.suspended).toBe(0);
    await pass(ctx, 40);
    expect(ctx.suspended).toBe(1);
    await playSound("kivo2");
    expect([ctx.state, ctx.played]).toEqual(["running", 2]);
  });

  test("a context the browser holds until a gesture is not resumed by a tap", async () => {
    vi.useFakeTimers();
    preloadSound("kivo1");
    const ctx = FakeContext.last;
    ctx.state = "suspended";
    playTap();
    await vi.advanceTimersByTimeAsync(REST_AFTER_MS * 2);
    expect([ctx.state, ctx.oscillators, ctx.suspended]).toEqual(["suspended", 0, 0]);
  });
});
