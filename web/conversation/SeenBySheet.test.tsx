// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import { readTime } from "@/frame/time";
import type { ReadByReport } from "@/data/messages";

const backend = fakeBackend();
vi.mock("@/data/messages", () => ({ useReadBy: backend.query("messages:readBy") }));
vi.mock("@/sealing/useDecryption", () => ({
  useReadableText: (_scope: string, box: unknown, fallback: string | null) => (box ? "opened words" : fallback),
}));

const { SeenBySheet, seenByTitle } = await import("./SeenBySheet");

const face = (name: string, userId: string) => ({ name, userId, avatarColor: 1, photo: null });
const NOW = Date.now();
const EXACT = NOW - 3 * 3_600_000;
const LATEST = NOW - 2 * 3_600_000;
const report = {
  spaceId: "S",
  enc: { v: 1, iv: "iv", ct: "ct" },
  excerpt: "",
  read: [
    { ...face("Bo Renner", "u2"), dept: "Ops", readAt: EXACT },
    { ...face("Cy", "u3"), readBy: LATEST },
    { ...face("Di", "u4") },
  ],
  notYet: [face("Eve", "u5")],
} as unknown as ReadByReport;

let screen: Screen | undefined;
const onClose = vi.fn();
beforeEach(async () => {
  backend.reset();
  onClose.mockClear();
});
afterEach(() => {
  screen?.unmount();
  screen = undefined;
});
const show = async () => {
  screen = await render(<SeenBySheet messageId="m1" onClose={onClose} />);
  return screen;
};
const times = () => [...screen!.container.querySelectorAll<HTMLElement>(".reader-time")];

describe("SeenBySheet", () => {
  test.each([
    ["loading", undefined, "Seen by"],
    ["gone", null, "Message gone"],
    ["three readers", report, "Seen by 3"],
    ["no readers", { ...report, read: [] }, "Not seen yet"],
  ])("titled for %s", (_what, r, title) => {
    expect(seenByTitle(r)).toBe(title);
  });

  test("lists exact times, the latest-possible ones with their tooltip, and who has not read it", async () => {
    backend.answers.set("messages:readBy", report);
    const screen = await show();
    const dialog = screen.container.querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute("aria-labelledby")).toBe("readers-title");
    expect(screen.container.querySelector("#readers-title")?.textContent).toBe("Seen by 3");
    expect(screen.container.querySelector(".modal-quote")?.textContent).toBe("“opened words”");
    expect([...screen.container.querySelectorAll("h4")].map((h) => h.textContent)).toEqual(["Seen", "Not seen yet"]);
    const [exact, latest, seen, pending] = times();
    expect(exact.textContent).toBe(readTime(EXACT, NOW));
    expect(exact.getAttribute("dateTime")).toBe(new Date(EXACT).toISOString());
    expect(exact.title).toBe("");
    expect(latest.textContent).toBe(readTime(LATEST, NOW));
    expect(latest.title).toMatch(/^Read before exact read times were kept/);
    expect(seen.textContent).toBe("Seen");
    expect(seen.title).toBe(latest.title);
    expect(pending.textContent).toBe("—");
    expect(pending.closest(".reader")?.className).toBe("reader pending");
    expect(screen.container.querySelector(".reader-dept")?.textContent).toBe("Ops");
  });

  test("a report without readers has no Seen section; the excerpt stands in for a plain message", async () => {
    backend.answers.set("messages:readBy", { ...report, enc: null, excerpt: "plain words", read: [] });
    const screen = await show();
    expect([...screen.container.querySelectorAll("h4")].map((h) => h.textContent)).toEqual(["Not seen yet"]);
    expect(screen.container.querySelector(".modal-quote")?.textContent).toBe("“plain words”");
  });

  test.each([
    ["loading", undefined, "Loading…"],
    ["deleted", null, "That message was deleted."],
  ])("while %s the body says so", async (_what, answer, line) => {
    if (answer !== undefined) backend.answers.set("messages:readBy", answer);
    const screen = await show();
    expect(screen.container.querySelector(".modal-empty")?.textContent).toBe(line);
    expect(screen.container.querySelector(".modal-quote")).toBeNull();
  });

  test("takes the focus, and closes on Escape, the scrim and the close button", async () => {
    backend.answers.set("messages:readBy", report);
    const screen = await show();
    expect(document.activeElement).toBe(screen.container.querySelector('[role="dialog"]'));
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    await screen.click(screen.container.querySelector(".sheet-scrim")!);
    await screen.click(screen.container.querySelector('button[aria-label="Close"]')!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
