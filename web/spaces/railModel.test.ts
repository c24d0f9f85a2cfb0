import { describe, expect, test } from "vitest";
import { FAILED, LOCKED } from "@/sealing/decryptionCache";
import type { SpaceRow } from "@/data/spaces";
import { cappedText, chipCounts, cleanPath, previewLine, rowMatches, shownRows, unreadText } from "./railModel";
import { typingLine } from "@/frame/words";
import { tabBadge } from "./tabs";

const enc = { v: 1, iv: "aXY=", ct: "Y3Q=" };
const row = (over: Partial<Omit<SpaceRow, "_id">> & { _id?: string } = {}): SpaceRow =>
  ({ _id: "s1", kind: "loop", name: "Planning", mark: "P", unread: 0, mentionsMe: false, hereNow: 0, typing: [], preview: null, ...over }) as SpaceRow;

describe("preview line", () => {
  test.each([
    ["no message", null, undefined, "No messages yet"],
    ["a message in the clear", { who: "Ada", text: "hi" }, undefined, "Ada: hi"],
    ["a sealed message opened", { who: "Ada", enc }, "hello", "Ada: hello"],
    ["a sealed message without its key", { who: "Ada", enc }, LOCKED, "Ada: 🔒 Encrypted message"],
    ["a sealed message that fails to open", { who: "Ada", enc }, FAILED, "Ada: 🔒 Encrypted message"],
    ["a sealed message still opening", { who: "Ada", enc }, undefined, "Ada: …"],
  ] as const)("%s", (_what, preview, opened, line) => {
    expect(previewLine(preview as SpaceRow["preview"], opened)).toBe(line);
  });
});

test.each([
  [[], null],
  [[{ name: "Ada", until: 2000 }], "Ada is typing…"],
  [[{ name: "Ada", until: 2000 }, { name: "Bo", until: 999 }], "Ada is typing…"],
  [[{ name: "Ada", until: 2000 }, { name: "Bo", until: 1500 }], "2 people typing…"],
  [[{ name: "Ada", until: 1000 }], null],
])("typing %j at 1000 reads %s", (typing, line) => {
  expect(typingLine(typing, 1000)).toBe(line);
});

describe("matching", () => {
  const quiet = row();
  const unread = row({ _id: "s2", unread: 2 });
  const mention = row({ _id: "s3", mentionsMe: true, kind: "duet", name: "Bo Brask" });
  test.each([
    ["all", [quiet, unread, mention]],
    ["unread", [unread, mention]],
    ["mentions", [mention]],
    ["duet", [mention]],
    ["commons", []],
  ] as const)("the %s filter", (filter, kept) => {
    expect([quiet, unread, mention].filter((r) => rowMatches(r, "", "", filter))).toEqual(kept);
  });

  test("the search looks at the name and the line as shown, trimmed and in any case", () => {
    expect(rowMatches(quiet, "No messages yet", " NO MESSAGES ", "all")).toBe(true);
    expect(rowMatches(quiet, "Cy Moss: lunch?", "cy moss", "all")).toBe(true);
    expect(rowMatches(quiet, "Cy Moss: lunch?", "plann", "all")).toBe(true);
    expect(rowMatches(quiet, "Cy Moss: lunch?", "dinner", "all")).toBe(false);
    expect(rowMatches(quiet, "No messages yet", "plan", "unread")).toBe(false);
  });

  test("chip counts ignore kinds: unread counts mentions too", () => {
    expect(chipCounts([quiet, unread, mention])).toEqual({ unread: 2, mentions: 1 });
  });
});

test.each([
  [49, "49"],
  [50, "49+"],
])("%i unread reads %s", (n, text) => expect(unreadText(n)).toBe(text));

test.each([
  [99, "99"],
  [150, "99+"],
])("a tab badge of %i reads %s", (n, text) => expect(cappedText(n)).toBe(text));

test("tab badges sum unread per kind, all kinds for Home; reminders count; notes none", () => {
  const rows = [row({ kind: "loop", unread: 100 }), row({ kind: "loop", unread: 50 }), row({ kind: "duet", unread: 3 })];
  expect(["all", "duet", "loop", "commons", "notes", "reminders"].map((k) => tabBadge(k as never, rows, 4))).toEqual([153, 3, 150, 0, 0, 4]);
});

test("a wide section shows six, then later unread rows and the open one", () => {
  const rows = Array.from({ length: 9 }, (_, i) => ({ row: row({ _id: `s${i}`, unread: i === 7 ? 1 : 0 }) }));
  expect(shownRows(rows, false, "s8").map((e) => e.row._id)).toEqual(["s0", "s1", "s2", "s3", "s4", "s5", "s7", "s8"]);
  expect(shownRows(rows, true, null)).toHaveLength(9);
});

test.each([
  ["/", "/"],
  ["/s/", "/s"],
  ["/notes", "/notes"],
])("path %s is %s", (raw, clean) => expect(cleanPath(raw)).toBe(clean));
