// How a shared file reads on its tile.

/** The extension after the last ".", else FILE; at most four characters, upper-cased. */
export function tileText(name: string): string {
  const dot = name.lastIndexOf(".");
  const ext = dot === -1 ? "FILE" : name.slice(dot + 1);
  return (ext || "FILE").slice(0, 4).toUpperCase();
}

/** 1,536 bytes read "2 KB", 1,572,864 read "1.5 MB"; nothing without a size. */
export function sizeText(size: number | undefined): string {
  if (size === undefined) return "";
  if (size >= 1_048_576) return `${(size / 1_048_576).toFixed(1)} MB`;
  if (size >= 1024) return `${Math.round(size / 1024)} KB`;
  return `${size} B`;
}

export type SaveState = "idle" | "busy" | "failed";

export function sizeLine(size: number | undefined, save: SaveState): string {
  if (save === "failed") return "Couldn't decrypt — try again";
  if (save === "busy") return "Decrypting…";
  return sizeText(size);
}
