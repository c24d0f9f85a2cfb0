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
  // KIVO_SOURCE_MAPS=1 (with KIVO_DIST_DIR=out-analyze) writes source maps beside the chunks, to
  // see which modules each page's scripts hold; never in the export the host embeds.
  productionBrowserSourceMaps: process.env.KIVO_SOURCE_MAPS === "1",
  turbopack: { root: import.meta.dirname },
  // The generated bindings import one helper from the server package's index; without this the
  // whole server runtime (schema, crons, routers) would ship to every page.
  experimental: { optimizePackageImports: ["convex"] },
};

export default nextConfig;
