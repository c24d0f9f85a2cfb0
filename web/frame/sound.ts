// The sound engine: one audio context for the page's life, recorded sounds
// fetched and decoded once per id, and two synthesised blips. Every function
// returns at once; the asynchronous ones never reject.

type AudioCtor = typeof AudioContext;

let context: AudioContext | null = null;
const cache = new Map<string, Promise<AudioBuffer | null>>();
let tapsOn = true;
let lastTap = 0;

const TAP_GAP_S = 0.045;

function audio(): AudioContext | null {
  if (context !== null) return context;
  if (typeof window === "undefined") return null;
  const Ctor = (window.AudioContext ?? (window as unknown as { webkitAudioContext?: AudioCtor }).webkitAudioContext) as AudioCtor | undefined;
  if (Ctor === undefined) return null;
  context = new Ctor();
  return context;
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
  if (ctx.state === "suspended") {
    try {
      await ctx.resume();
    } catch {
      return;
    }
  }
  const buffer = await load(id);
  if (buffer === null) return;
  const source = ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(ctx.destination);
  source.start();
}

export function playNotify(id: string): Promise<void> {
  return id === "off" ? Promise.resolve() : playSound(id);
}

export function preloadSound(id: string): void {
  if (id !== "off") void load(id);
}

export function unlockAudio(): void {
  const ctx = audio();
  if (ctx?.state === "suspended") ctx.resume().catch(() => {});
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
}

/** The tap of a pressed control; presses closer than 45 ms by the audio clock give one. */
export function playTap(): void {
  const ctx = audio();
  if (ctx === null || ctx.state !== "running") return;
  if (ctx.currentTime - lastTap < TAP_GAP_S && lastTap !== 0) return;
  lastTap = ctx.currentTime;
  blip(ctx, 1300, 480, 0.075, 0.07, 0.005, 0.09, 0.1);
}

/** The blip of a sent message landing; only while tap sounds are on. */
export function playLand(): void {
  const ctx = audio();
  if (!tapsOn || ctx === null || ctx.state !== "running") return;
  blip(ctx, 880, 260, 0.11, 0.09, 0.006, 0.14, 0.15);
}

/** Forgets the context and loads (tests only). */
export function resetSoundEngineForTests(): void {
  context = null;
  cache.clear();
  tapsOn = true;
  lastTap = 0;
}
