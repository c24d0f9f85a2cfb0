import type { AnimationItem, LottiePlayer } from "lottie-web";

// Large animated emoji for the celebration: Lottie files from the animated-emoji
// service whose address is fixed at build time (NEXT_PUBLIC_EMOJI_ANIMATION_URL).
// Without one, or when it does not answer, the emoji shows as text.

type AnimationData = object;

/** The service's path of an emoji: its code points in hex, less variation selector 16. */
export function emojiAnimationPath(emoji: string): string {
  const points = [...emoji].map((c) => c.codePointAt(0)!).filter((p) => p !== 0xfe0f);
  return `/s/e/notoemoji/latest/${points.map((p) => p.toString(16)).join("_")}/lottie.json`;
}

function serviceBase(): string {
  return (process.env.NEXT_PUBLIC_EMOJI_ANIMATION_URL ?? "").replace(/\/+$/, "");
}

async function fetchAnimation(emoji: string): Promise<AnimationData | null> {
  const base = serviceBase();
  if (!base) return null;
  try {
    const res = await fetch(base + emojiAnimationPath(emoji));
    if (!res.ok) return null;
    const data: unknown = await res.json();
    return typeof data === "object" && data !== null ? data : null;
  } catch {
    return null;
  }
}

// One answer per emoji for the page's life; a missing one is not asked for again.
const animations = new Map<string, Promise<AnimationData | null>>();

export function loadEmojiAnimation(emoji: string): Promise<AnimationData | null> {
  let found = animations.get(emoji);
  if (found === undefined) {
    found = fetchAnimation(emoji);
    animations.set(emoji, found);
  }
  return found;
}

export function preloadEmojiAnimation(emoji: string): void {
  void loadEmojiAnimation(emoji);
}

// The player is loaded the first time an animation is mounted. The light build
// has only the SVG renderer and no expression evaluator, which is all we play.
let player: Promise<LottiePlayer | null> | null = null;
function loadPlayer(): Promise<LottiePlayer | null> {
  player ??= import("lottie-web/build/player/lottie_light").then(
    (m) => (m.default ?? m) as LottiePlayer,
    () => null,
  );
  return player;
}

/** Plays the emoji once into `el`; without its animation the emoji shows as text. */
export async function mountEmojiAnimation(el: HTMLElement, emoji: string, signal: AbortSignal, onComplete: () => void): Promise<void> {
  const [data, lottie] = await Promise.all([loadEmojiAnimation(emoji), loadPlayer()]);
  if (signal.aborted || !el.isConnected) return;
  const span = document.createElement("span");
  span.className = "fx-emoji";
  el.appendChild(span);
  let anim: AnimationItem | null = null;
  signal.addEventListener("abort", () => {
    anim?.destroy();
    span.remove();
  }, { once: true });
  if (data === null) {
    span.classList.add("fx-emoji-text", "burst-text");
    span.textContent = emoji;
    return;
  }
  // Without the player the slot stays empty and the burst ends by its timer.
  if (lottie === null) return;
  anim = lottie.loadAnimation({ container: span, renderer: "svg", loop: false, autoplay: true, animationData: data });
  anim.addEventListener("complete", onComplete);
}

