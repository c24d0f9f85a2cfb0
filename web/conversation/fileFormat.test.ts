import { expect, test } from "vitest";
import { sizeLine, tileText } from "./fileFormat";

test.each([
  ["report.pdf", "PDF"],
  ["Decrypting…", "FILE"],
  ["README", "FILE"],
  ["archive.tar.gzip", "GZIP"],
  ["photo.jpeg2000", "JPEG"],
])("tile of %j reads %s", (name, tile) => {
  expect(tileText(name)).toBe(tile);
});

test.each([
  [1536, "idle", "2 KB"],
  [1_572_864, "idle", "1.5 MB"],
  [1023, "idle", "1023 B"],
  [undefined, "idle", ""],
  [10, "busy", "Decrypting…"],
  [10, "failed", "Couldn't decrypt — try again"],
] as const)("size %s while %s reads %j", (size, state, line) => {
  expect(sizeLine(size, state)).toBe(line);
});
