// Makes the notification and alarm sounds in public/sounds/ from nothing but
// synthesis: sox draws each tone, lame encodes it (44.1 kHz stereo, 128 kbit/s).
// Run it when a sound changes and commit the results (each file is small):
//   node tools/sounds.mjs        (needs Debian's sox and lame)
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "sounds");
const work = join(tmpdir(), `kivo-sounds-${process.pid}`);

// Each note: [start s, length s, frequency Hz, gain]; a soft attack and an exponential fade.
const SOUNDS = {
  // Ripple: two falling water-drop notes.
  kivo1: { length: 0.94, notes: [[0, 0.5, 1318.5, 0.5], [0.16, 0.7, 987.8, 0.45]] },
  // Plink: one bright high note with a fifth above.
  kivo2: { length: 0.94, notes: [[0, 0.8, 1568, 0.5], [0.02, 0.5, 2349.3, 0.2]] },
  // Splash: a quick rising three-note figure.
  kivo3: { length: 0.94, notes: [[0, 0.4, 784, 0.4], [0.1, 0.4, 1046.5, 0.4], [0.2, 0.7, 1318.5, 0.4]] },
  // Dew: a low soft pair.
  kivo4: { length: 0.94, notes: [[0, 0.8, 659.3, 0.5], [0.12, 0.8, 880, 0.35]] },
  // The reminder alarm: three rising pairs over about 3.4 s.
  "reminder-alarm": {
    length: 3.4,
    notes: [0, 1.1, 2.2].flatMap((t) => [[t, 0.5, 880, 0.45], [t + 0.22, 0.8, 1174.7, 0.45]]),
  },
};

function note(file, [start, length, freq, gain], total) {
  const tail = Math.max(0, total - start - length);
  execFileSync("sox", [
    "-n", "-r", "44100", "-c", "2", "-b", "16", file,
    "synth", String(length), "sine", String(freq),
    "fade", "q", "0.008", String(length), String(length * 0.92),
    "vol", String(gain),
    "pad", String(start), String(tail),
  ]);
}

mkdirSync(out, { recursive: true });
mkdirSync(work, { recursive: true });
try {
  for (const [id, { length, notes }] of Object.entries(SOUNDS)) {
    const parts = notes.map((n, i) => {
      const file = join(work, `${id}-${i}.wav`);
      note(file, n, length);
      return file;
    });
    const mixed = join(work, `${id}.wav`);
    execFileSync("sox", [...(parts.length > 1 ? ["-m"] : []), ...parts, mixed, "trim", "0", String(length)]);
    execFileSync("lame", ["--quiet", "-b", "128", "-m", "j", mixed, join(out, `${id}.mp3`)]);
    console.log(`sounds: ${id}.mp3`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
