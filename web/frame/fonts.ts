// The six font files every page preloads, and the four body classes that define
// the font variables (see styles/fonts.css).
export const FONT_FILES = [
  "/fonts/hanken-grotesk-latin-wght-normal.woff2",
  "/fonts/ibm-plex-mono-latin-400-normal.woff2",
  "/fonts/ibm-plex-mono-latin-500-normal.woff2",
  "/fonts/newsreader-latin-wght-normal.woff2",
  "/fonts/newsreader-latin-wght-italic.woff2",
  "/fonts/nunito-latin-wght-normal.woff2",
] as const;

export const FONT_VARIABLE_CLASSES = "font-var-hanken font-var-newsreader font-var-plex-mono font-var-brand";
