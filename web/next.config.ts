import type { NextConfig } from "next";
import { copyFonts } from "./tools/fonts.mjs";

copyFonts();

// The backend's address is fixed at build time; a build without one would ship a
// front end that silently talks to nothing.
const backendUrl = process.env.NEXT_PUBLIC_CONVEX_URL;
if (!backendUrl || !/^https?:\/\/[^/]+$/.test(backendUrl)) {
  throw new Error(
    "NEXT_PUBLIC_CONVEX_URL must be set to the backend's address (for example http://127.0.0.1:3210) before building",
  );
}

const nextConfig: NextConfig = {
  output: "export",
  // Tests build a second export against their own backend without touching the main one.
  distDir: process.env.KIVO_DIST_DIR || "out",
  images: { unoptimized: true },
  reactStrictMode: true,
  poweredByHeader: false,
  turbopack: { root: import.meta.dirname },
};

export default nextConfig;
