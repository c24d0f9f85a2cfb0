// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import type { SpaceNote } from "@/data/notes";
import { PiecesProvider } from "@/frame/pieces";
import { ReminderPickerStandIn } from "@/testing/standIns";

const backend = fakeBackend();
const { calls } = backend;
vi.mock("@/data/notes", () => ({
  useSaveNote: backend.mutation("notes:save"),
  useSetRemark: backend.mutation("notes:setRemark"),
  useSetReminder: backend.mutation("notes:setReminder"),
  useRemoveNote: backend.mutation("notes:remove"),
}));
vi.mock("@/sealing/E2EEProvider", () => ({ useE2EE: () => ({ sealPersonal: async (t: string) => ({ iv: "iv", ct: `sealed:${t}` }) }) }));
// The remark opens to this text; null stands for one still opening or locked.
const remark = { opened: null as string | null };
vi.mock("@/sealing/useDecryption", async () => ({
  ...(await import("@/sealing/decryptionCache")),
  useReadableText: (_s: string, box: unknown, fallback: string | null) => (box ? (remark.opened ?? null) : fallback),
}));
const { NoteSheet } = await import("./NoteSheet");

// The reminder picker belongs to the reminders feature; here a stand-in offers one time.
const PIECES = { ReminderPicker: ReminderPickerStandIn };

const existing = { _id: "n1", messageId: "m1", remindAt: null, remarkEnc: { iv: "r", ct: "r" } } as unknown as SpaceNote;
let screen: Screen;
const done = vi.fn();
const close = vi.fn();
const field = () => screen.container.querySelector<HTMLTextAreaElement>("#note-remark")!;
const typeInto = async (el: HTMLTextAreaElement, value: string) => {
  const { act } = await import("react");
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
};

beforeEach(() => {
  backend.reset();
  backend.resolveWith(() => "n1");
  remark.opened = null;
  done.mockClear();
  close.mockClear();
});
afterEach(() => screen?.unmount());

describe("NoteSheet", () => {
  test("a remark that has not opened shows locked and survives saving only a reminder", async () => {
    screen = await render(<PiecesProvider pieces={PIECES}><NoteSheet messageId="m1" excerpt="Ship it" note={existing} onClose={close} onDone={done} /></PiecesProvider>);
    expect(screen.container.querySelector('[role="dialog"]')!.getAttribute("aria-labelledby")).toBe("note-title");
    expect(screen.text()).toContain("Edit note");
    expect(field().value).toBe("");
    expect(field().placeholder).toMatch(/locked/);
    await screen.click(screen.buttons(/^Tomorrow morning/)[0]);
    await screen.click(screen.button("Set reminder"));
    expect(calls.map(([n, a]) => [n, Object.keys(a as object).sort()])).toEqual([
      ["notes:save", ["messageId"]],
      ["notes:setReminder", ["noteId", "remindAt"]],
    ]);
    expect(done).toHaveBeenCalledWith("Saved — we'll nudge you");
    expect(close).toHaveBeenCalled();
  });

  test("an opened remark shows; emptying it clears it on the server", async () => {
    remark.opened = "call Bo";
    screen = await render(<PiecesProvider pieces={PIECES}><NoteSheet messageId="m1" excerpt="" note={existing} onClose={close} onDone={done} /></PiecesProvider>);
    expect(field().value).toBe("call Bo");
    await typeInto(field(), "   ");
    await screen.click(screen.button("Save"));
    expect(calls).toEqual([
      ["notes:save", { messageId: "m1" }],
      ["notes:setRemark", { noteId: "n1" }],
    ]);
    expect(done).toHaveBeenCalledWith("Note updated");
  });

  test("a new note's remark is sealed; a failed save keeps the sheet open with the reason", async () => {
    screen = await render(<PiecesProvider pieces={PIECES}><NoteSheet messageId="m1" excerpt="Ship it" note={null} onClose={close} onDone={done} /></PiecesProvider>);
    expect(screen.text()).toContain("Note this message");
    await typeInto(field(), " why ");
    backend.failWith(new Error("Error: That message is gone."));
    await screen.click(screen.button("Save to Notes"));
    expect(calls).toEqual([["notes:save", { messageId: "m1", remarkEnc: { iv: "iv", ct: "sealed:why" } }]]);
    expect(screen.container.querySelector('[role="alert"]')!.textContent).toBe("That message is gone.");
    expect(close).not.toHaveBeenCalled();
    expect(screen.button("Save to Notes").disabled).toBe(false);
  });

  test("Escape on the window closes it", async () => {
    screen = await render(<PiecesProvider pieces={PIECES}><NoteSheet messageId="m1" excerpt="" note={null} onClose={close} onDone={done} /></PiecesProvider>);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(close).toHaveBeenCalled();
  });
});
