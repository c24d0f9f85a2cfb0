// The sound engine: one audio context for the page's life, recorded sounds
// fetched and decoded once per id, and two synthesised blips. Every function
// returns at once; the asynchronous ones never reject.
//
// A running context renders silence without end, on a thread that wakes every few
// milliseconds: once nothing has sounded for a moment it is suspended, and the next
// sound resumes it.

type AudioCtor = typeof AudioContext;

let context: AudioContext | null = null;
const cache = new Map<string, Promise<AudioBuffer | null>>();
let tapsOn = true;
let lastTap = 0;

const TAP_GAP_S = 0.045;
/** How long the context keeps running after the last sound ends. */
export const REST_AFTER_MS = 1500;
let restTimer: ReturnType<typeof setTimeout> | undefined;
let quietAt = 0;
/** The context was suspended here, not held by the browser until a user gesture. */
let resting = false;

function audio(): AudioContext | null {
  if (context !== null) return context;
  if (typeof window === "undefined") return null;
  const Ctor = (window.AudioContext ?? (window as unknown as { webkitAudioContext?: AudioCtor }).webkitAudioContext) as AudioCtor | undefined;
  if (Ctor === undefined) return null;
  context = new Ctor();
  sounding(context, 0);
  return context;
}

/** Something sounds for `seconds` from now; the context rests once it and the pause after it are over. */
function sounding(ctx: AudioContext, seconds: number): void {
  quietAt = Math.max(quietAt, ctx.currentTime + seconds);
  clearTimeout(restTimer);
  restTimer = setTimeout(() => rest(ctx), Math.max(0, quietAt - ctx.currentTime) * 1000 + REST_AFTER_MS);
}

function rest(ctx: AudioContext): void {
  if (ctx.state !== "running") return;
  if (ctx.currentTime < quietAt) return sounding(ctx, 0);
  resting = true;
  ctx.suspend().catch(() => {});
}

/** Resumes a context suspended by `rest`; false when it stays silent (the browser still holds it). */
async function awake(ctx: AudioContext): Promise<boolean> {
  if (ctx.state === "running") return true;
  if (ctx.state !== "suspended") return false;
  try {
    await ctx.resume();
  } catch {
    return false;
  }
  resting = false;
  // The state moved while awaiting, which the narrowing above cannot know.
  return (ctx.state as AudioContextState) === "running";
}

function load(id: string): Promise<AudioBuffer | null> {
  let pending = cache.get(id);
  if (pending === undefined) {
    const ctx = audio();
    pending =
      ctx === null
        ? Promise.resolve(null)
        : fetch(`/sounds/${id}.mp3`)
            .then((r) => {
              if (!r.ok) throw new Error(`sound ${id}: ${r.status}`);
              return r.arrayBuffer();
            })
            .then((bytes) => ctx.decodeAudioData(bytes))
            .catch(() => null);
    // A failed load stays cached as silence for the page's life.
    cache.set(id, pending);
  }
  return pending;
}

export async function playSound(id: string): Promise<void> {
  const ctx = audio();
  if (ctx === null) return;
  if (!(await awake(ctx))) return;
  const buffer = await load(id);
  if (buffer === null) return;
  if (!(await awake(ctx))) return;
  const source = ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(ctx.destination);
  source.start();
  sounding(ctx, buffer.duration);
}

export function playNotify(id: string): Promise<void> {
  return id === "off" ? Promise.resolve() : playSound(id);
}

export function preloadSound(id: string): void {
  if (id !== "off") void load(id);
}

export function unlockAudio(): void {
  const ctx = audio();
  if (ctx?.state !== "suspended") return;
  void awake(ctx).then((on) => on && sounding(ctx, 0));
}

export function setTapSounds(on: boolean): void {
  tapsOn = on;
}

/** A sine sweeping from `from` to `to` Hz under a short exponential envelope. */
function blip(ctx: AudioContext, from: number, to: number, sweep: number, peak: number, attack: number, decay: number, stop: number) {
  const t = ctx.currentTime;
  const osc = ctx.createOscillator();
  osc.type = "sine";
  osc.frequency.setValueAtTime(from, t);
  osc.frequency.exponentialRampToValueAtTime(to, t + sweep);
  const gain = ctx.createGain();
  gain.gain.setValueAtTime(0.0001, t);
  gain.gain.exponentialRampToValueAtTime(peak, t + attack);
  gain.gain.exponentialRampToValueAtTime(0.0001, t + decay);
  osc.connect(gain).connect(ctx.destination);
  osc.start(t);
  osc.stop(t + stop);
  sounding(ctx, stop);
}

/** Plays a blip at once on a running context, after waking one that rests, never on one the browser holds. */
function blipWhenAwake(ctx: AudioContext, play: () => void): void {
  if (ctx.state === "running") return play();
  if (resting) void awake(ctx).then((on) => on && play());
}

/** The tap of a pressed control; presses closer than 45 ms by the audio clock give one. */
export function playTap(): void {
  const ctx = audio();
  if (ctx === null) return;
  blipWhenAwake(ctx, () => {
    if (ctx.currentTime - lastTap < TAP_GAP_S && lastTap !== 0) return;
    lastTap = ctx.currentTime;
    blip(ctx, 1300, 480, 0.075, 0.07, 0.005, 0.09, 0.1);
  });
}

/** The blip of a sent message landing; only while tap sounds are on. */
export function playLand(): void {
  const ctx = audio();
  if (!tapsOn || ctx === null) return;
  blipWhenAwake(ctx, () => blip(ctx, 880, 260, 0.11, 0.09, 0.006, 0.14, 0.15));
}

/** Forgets the context and loads (tests only). */
export function resetSoundEngineForTests(): void {
  clearTimeout(restTimer);
  quietAt = 0;
  resting = false;
  context = null;
  cache.clear();
  tapsOn = true;
  lastTap = 0;
}
