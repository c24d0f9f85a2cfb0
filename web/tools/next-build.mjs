// `next build` that waits its turn: Next allows one build per project folder at a
// time and exits at once when another is running, which parallel test runs hit.
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = join(dirname(fileURLToPath(import.meta.url)), "..");
const BUSY = "Another next build process is already running";

export function nextBuild(env = {}, { attempts = 60, waitMs = 5000 } = {}) {
  for (let attempt = 1; ; attempt++) {
    const result = spawnSync("npx", ["next", "build"], {
      cwd: webDir,
      env: { ...process.env, ...env },
      encoding: "utf8",
    });
    const output = `${result.stdout}${result.stderr}`;
    if (result.status === 0) return output;
    if (!output.includes(BUSY) || attempt >= attempts) {
      throw new Error(`next build failed:\n${output.split("\n").slice(-40).join("\n")}`);
    }
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, waitMs);
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  try {
    process.stdout.write(nextBuild());
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
