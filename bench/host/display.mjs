// A private Xvfb and a clean home for the window benchmarks; stopped by its own pid.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function privateDisplay(xtool) {
  let display = 90 + (process.pid % 50);
  while (existsSync(`/tmp/.X${display}-lock`) || existsSync(`/tmp/.X11-unix/X${display}`)) display++;
  const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
  const home = mkdtempSync(join(tmpdir(), "kivo-bench-"));
  const env = { ...process.env, DISPLAY: `:${display}`, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"),
                XDG_CONFIG_HOME: join(home, "config"), HOME: home };
  delete env.WAYLAND_DISPLAY;
  delete env.GSK_RENDERER;
  // GTK's settings with animations off: WebKit then tells pages to reduce motion, and the
  // sign-in page's mark holds still.
  const stillConfig = join(home, "config-still");
  mkdirSync(join(stillConfig, "gtk-4.0"), { recursive: true });
  writeFileSync(join(stillConfig, "gtk-4.0", "settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
  // A steady caret, so that only what a key changes changes in a field (animations stay on).
  const typingConfig = join(home, "config-typing");
  mkdirSync(join(typingConfig, "gtk-4.0"), { recursive: true });
  writeFileSync(join(typingConfig, "gtk-4.0", "settings.ini"), "[Settings]\ngtk-cursor-blink=0\n");
  while (!existsSync(`/tmp/.X11-unix/X${display}`)) await sleep(50);
  return {
    env,
    stillEnv: { XDG_CONFIG_HOME: stillConfig },
    typingEnv: { XDG_CONFIG_HOME: typingConfig },
    // xtool's answer, or null when it fails (no such window yet).
    x(runEnv, ...args) {
      try { return execFileSync(xtool, args, { env: runEnv, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim(); } catch { return null; }
    },
    stop() {
      xvfb.kill("SIGTERM");
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
