// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The animated emoji: where each is fetched, once per page, and how it plays or
// falls back to text. The player is faked; fetch answers from a table.

const SERVICE = "http://127.0.0.1:9";
type Answer = { ok: boolean; body: string } | "down";
let answers: Record<string, Answer>;
let fetched: string[];

const player = { destroyed: 0, loaded: [] as { container: Element; renderer: string; loop: boolean; autoplay: boolean; animationData: unknown }[], complete: [] as (() => void)[] };

function fakeFetch(url: string) {
  fetched.push(url);
  const a = answers[url.slice(SERVICE.length)] ?? { ok: false, body: "" };
  if (a === "down") return Promise.reject(new TypeError("Failed to fetch"));
  return Promise.resolve({ ok: a.ok, json: () => Promise.resolve(JSON.parse(a.body)) });
}

async function fresh({ lottieFails = false } = {}) {
  vi.resetModules();
  vi.doMock("lottie-web/build/player/lottie_light", () => {
    if (lottieFails) throw new Error("chunk failed");
    return {
      default: {
        loadAnimation(config: (typeof player.loaded)[number]) {
          player.loaded.push(config);
          return {
            addEventListener: (name: string, cb: () => void) => name === "complete" && player.complete.push(cb),
            destroy: () => (player.destroyed += 1),
          };
        },
      },
    };
  });
  return await import("./emojiAnimation");
}

beforeEach(() => {
  answers = { "/s/e/notoemoji/latest/1f44d/lottie.json": { ok: true, body: '{"v":"5.7.4","layers":[]}' } };
  fetched = [];
  player.loaded = [];
  player.complete = [];
  player.destroyed = 0;
  vi.stubEnv("NEXT_PUBLIC_EMOJI_ANIMATION_URL", SERVICE + "/");
  vi.stubGlobal("fetch", vi.fn(fakeFetch));
  document.body.innerHTML = "";
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.doUnmock("lottie-web/build/player/lottie_light");
});

describe("emojiAnimationPath", () => {
  it.each([
    ["👍", "1f44d"],
    ["❤️", "2764"],
    ["👍🏽", "1f44d_1f3fd"],
    ["#️⃣", "23_20e3"],
  ])("%s is at %s", async (emoji, points) => {
    const { emojiAnimationPath } = await fresh();
    expect(emojiAnimationPath(emoji)).toBe(`/s/e/notoemoji/latest/${points}/lottie.json`);
  });
});

describe("loadEmojiAnimation", () => {
  it.each([
    ["an ok answer gives its JSON", { ok: true, body: '{"layers":[1]}' }, { layers: [1] }],
    ["an answer that is not ok gives null", { ok: false, body: "{}" }, null],
    ["bad JSON gives null", { ok: true, body: "<html>" }, null],
    ["a network failure gives null", "down" as const, null],
  ])("%s", async (_, answer, expected) => {
    answers["/s/e/notoemoji/latest/1f525/lottie.json"] = answer;
    const { loadEmojiAnimation } = await fresh();
    expect(await loadEmojiAnimation("🔥")).toEqual(expected);
  });

  it("asks once per emoji for the page's life, a miss included", async () => {
    const { loadEmojiAnimation, preloadEmojiAnimation } = await fresh();
    preloadEmojiAnimation("👍");
    await loadEmojiAnimation("👍");
    expect(await loadEmojiAnimation("🙏")).toBeNull();
    expect(await loadEmojiAnimation("🙏")).toBeNull();
    expect(fetched).toEqual([`${SERVICE}/s/e/notoemoji/latest/1f44d/lottie.json`, `${SERVICE}/s/e/notoemoji/latest/1f64f/lottie.json`]);
  });

  it("with no service address built in, nothing is fetched", async () => {
    vi.stubEnv("NEXT_PUBLIC_EMOJI_ANIMATION_URL", "");
    const { loadEmojiAnimation } = await fresh();
    expect(await loadEmojiAnimation("👍")).toBeNull();
    expect(fetched).toEqual([]);
  });
});

describe("mountEmojiAnimation", () => {
  const slot = () => document.body.appendChild(document.createElement("span"));

  it("plays the animation once into a span; its end completes; abort destroys it and takes the span", async () => {
    const { mountEmojiAnimation } = await fresh();
    const el = slot();
    const done = vi.fn();
    const stop = new AbortController();
    await mountEmojiAnimation(el, "👍", stop.signal, done);
    const span = el.querySelector("span.fx-emoji")!;
    expect(player.loaded).toEqual([{ container: span, renderer: "svg", loop: false, autoplay: true, animationData: { v: "5.7.4", layers: [] } }]);
    player.complete[0]();
    expect(done).toHaveBeenCalledTimes(1);
    stop.abort();
    expect(player.destroyed).toBe(1);
    expect(el.children).toHaveLength(0);
  });

  it("without the animation the emoji shows as text and never completes", async () => {
    const { mountEmojiAnimation } = await fresh();
    const el = slot();
    const done = vi.fn();
    await mountEmojiAnimation(el, "🙏", new AbortController().signal, done);
    const span = el.querySelector("span")!;
    expect(span.className).toBe("fx-emoji fx-emoji-text burst-text");
    expect(span.textContent).toBe("🙏");
    expect(player.loaded).toEqual([]);
    expect(done).not.toHaveBeenCalled();
  });

  it("when the player cannot load, the slot stays empty", async () => {
    const { mountEmojiAnimation } = await fresh({ lottieFails: true });
    const el = slot();
    await mountEmojiAnimation(el, "👍", new AbortController().signal, () => {});
    expect(el.querySelector(".fx-emoji")?.childNodes).toHaveLength(0);
    expect(el.textContent).toBe("");
    expect(player.loaded).toEqual([]);
  });

  it.each([
    ["aborted before the data came", (el: HTMLElement, stop: AbortController) => stop.abort()],
    ["its element left the page", (el: HTMLElement) => el.remove()],
  ])("adds nothing when %s", async (_, spoil) => {
    const { mountEmojiAnimation } = await fresh();
    const el = slot();
    const stop = new AbortController();
    const mounting = mountEmojiAnimation(el, "👍", stop.signal, () => {});
    spoil(el, stop);
    await mounting;
    expect(el.children).toHaveLength(0);
    expect(player.loaded).toEqual([]);
  });
});
