// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import { PiecesProvider } from "@/frame/pieces";
import { ReminderPickerStandIn } from "@/testing/standIns";
import { aNote } from "./noteFixture";
import type { ReadableNote } from "./readableNote";

const backend = fakeBackend();
const { calls } = backend;
vi.mock("@/data/notes", () => ({
  useCompleteReminder: backend.mutation("notes:completeReminder"),
  useSetReminder: backend.mutation("notes:setReminder"),
}));
const { ReminderCard } = await import("./ReminderCard");

// The reminder picker belongs to the reminders feature; here a stand-in offers one time.
const PIECES = { ReminderPicker: ReminderPickerStandIn };

const NOW = new Date(2026, 5, 10, 9, 0).getTime();
const note = (over: Partial<ReadableNote> = {}) =>
  aNote({
    space: { kind: "duet", name: "Bo Berg", mark: "B" },
    author: { name: "Bo Berg", avatarColor: 2, photo: null, isMe: false },
    notedAt: 1,
    remindAt: NOW + 3_600_000,
    ...over,
  });

let screen: Screen;
beforeEach(() => backend.reset());
afterEach(() => screen?.unmount());

describe("ReminderCard", () => {
  test("a passed time not yet marked due shows as due, with Done and Remind again", async () => {
    screen = await render(<PiecesProvider pieces={PIECES}><ReminderCard note={note({ remindAt: NOW - 1000 })} now={NOW} focus={false} /></PiecesProvider>);
    expect(screen.container.querySelector("article")!.className).toContain("due");
    expect(screen.container.querySelector(".rem-when")!.textContent).toMatch(/^Due · Today, 08:59$/);
    expect(screen.container.querySelector(".rem-where > span:last-child")!.textContent).toBe("Bo Berg · Duet");
    await screen.click(screen.button("Done"));
    expect(calls).toEqual([["notes:completeReminder", { noteId: "n1" }]]);
    expect(screen.buttons("Remind again")).toHaveLength(1);
  });

  test("a later one offers Change time; a refused time keeps the picker open with the reason", async () => {
    screen = await render(<PiecesProvider pieces={PIECES}><ReminderCard note={note()} now={NOW} focus={false} /></PiecesProvider>);
    expect(screen.buttons("Done")).toHaveLength(0);
    await screen.click(screen.button("Change time"));
    backend.failWith(new Error("Uncaught Error: Pick a time within a year."));
    await screen.click(screen.buttons(/^Tomorrow morning/)[0]);
    expect(screen.container.querySelector('[role="alert"]')!.textContent).toBe("Pick a time within a year.");
    expect(screen.container.querySelector(".reminder-picker")).not.toBeNull();
    backend.failWith(null);
    await screen.click(screen.buttons(/^Tomorrow morning/)[0]);
    expect(screen.container.querySelector(".reminder-picker")).toBeNull();
    expect(calls.map(([name]) => name)).toEqual(["notes:setReminder", "notes:setReminder"]);
  });

  test.each([
    ["a gone message", { status: "gone" as const }, "The message is no longer available.", false],
    ["a text still opening", { sealed: "pending" as const, text: null }, "Decrypting…", true],
    ["a locked text", { sealed: "locked" as const, text: null }, "🔒 This message can't be decrypted on this device yet.", true],
    ["a file", { text: null, file: { name: "plan.pdf", url: null } }, "📎 plan.pdf", true],
  ])("%s: its quote, and Open message only while the message is there", async (_, over, quote, opens) => {
    screen = await render(<PiecesProvider pieces={PIECES}><ReminderCard note={note(over)} now={NOW} focus={false} /></PiecesProvider>);
    expect(screen.container.querySelector(".rem-quote")!.textContent).toBe(quote);
    expect(screen.container.querySelector(".rem-open") !== null).toBe(opens);
  });

  test("Remove takes the reminder off (the note stays)", async () => {
    screen = await render(<PiecesProvider pieces={PIECES}><ReminderCard note={note()} now={NOW} focus={false} /></PiecesProvider>);
    await screen.click(screen.button("Remove"));
    expect(calls).toEqual([["notes:setReminder", { noteId: "n1", remindAt: null }]]);
  });
});
