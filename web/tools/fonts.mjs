// Copies the six font files the front end ships from their pinned packages into
// public/fonts, so a build always carries exactly the locked versions.
import { copyFileSync, mkdirSync, existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = join(dirname(fileURLToPath(import.meta.url)), "..");

export const FONT_FILES = [
  ["@fontsource-variable/hanken-grotesk", "hanken-grotesk-latin-wght-normal.woff2"],
  ["@fontsource/ibm-plex-mono", "ibm-plex-mono-latin-400-normal.woff2"],
  ["@fontsource/ibm-plex-mono", "ibm-plex-mono-latin-500-normal.woff2"],
  ["@fontsource-variable/newsreader", "newsreader-latin-wght-normal.woff2"],
  ["@fontsource-variable/newsreader", "newsreader-latin-wght-italic.woff2"],
  ["@fontsource-variable/nunito", "nunito-latin-wght-normal.woff2"],
];

export function copyFonts() {
  const target = join(webDir, "public/fonts");
  mkdirSync(target, { recursive: true });
  for (const [pkg, file] of FONT_FILES) {
    const source = join(webDir, "node_modules", pkg, "files", file);
    if (!existsSync(source)) throw new Error(`font file missing: ${pkg}/files/${file} (run npm ci in web/)`);
    const dest = join(target, file);
    if (existsSync(dest) && readFileSync(dest).equals(readFileSync(source))) continue;
    copyFileSync(source, dest);
  }
}

if (import.meta.url === `file://${process.argv[1]}`) copyFonts();
