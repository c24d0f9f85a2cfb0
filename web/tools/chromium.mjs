// How every test, tool and benchmark starts Debian's Chromium: headless, and quiet
// on the network (this machine's closed network refuses its background connections).
export const CHROMIUM_PATH = process.env.CHROMIUM_PATH ?? process.env.CHROMIUM ?? "/usr/bin/chromium";

export const QUIET_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-dev-shm-usage",
];
// Software GL: SwiftShader through ANGLE gives headless Chromium a real WebGL2.
export const SOFT_GL_FLAGS = ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];
export const NO_GL_FLAGS = ["--disable-gpu", "--disable-webgl", "--disable-webgl2"];
