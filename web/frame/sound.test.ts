import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { playLand, playNotify, playSound, playTap, preloadSound, resetSoundEngineForTests, setTapSounds, unlockAudio } from "./sound";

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
  async resume() {
    if (this.resumeFails) throw new Error("no");
    this.state = "running";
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
afterEach(() => vi.unstubAllGlobals());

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
