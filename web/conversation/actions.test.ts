import { describe, expect, test, vi } from "vitest";
import { ConvexError } from "convex/values";
import { deleteMessage, messagePerson, saveEdit, undoDelete, type UndoOffer } from "./actions";

const enc = { v: 1, iv: "i", ct: "c" };

describe("saveEdit", () => {
  test("sends the trimmed text's box and mentions", async () => {
    const edit = vi.fn(async () => {});
    const seal = vi.fn(async () => enc);
    await saveEdit({ seal, edit, leaveEdit: () => {}, reopen: () => {}, toast: () => {} }, "  hi @Bo ");
    expect(seal).toHaveBeenCalledWith("hi @Bo");
    expect(edit).toHaveBeenCalledWith({ enc, mentionHandles: ["bo"] });
  });
});

describe("delete and undo", () => {
  function run(remove: () => Promise<unknown>) {
    const offers: (UndoOffer | null)[] = [];
    const toast = vi.fn();
    const done = deleteMessage({
      messageId: "m",
      editing: false,
      leaveEdit: () => {},
      reducedMotion: true,
      wait: async () => {},
      offer: (u) => offers.push(u),
      remove,
      toast,
    });
    return { offers, toast, done };
  }

  test("Undo becomes usable only once the delete is stored", async () => {
    let store!: () => void;
    const r = run(() => new Promise<void>((resolve) => (store = resolve)));
    await Promise.resolve();
    expect(r.offers).toEqual([{ messageId: "m", stored: false }]);
    store();
    await r.done;
    expect(r.offers.at(-1)).toEqual({ messageId: "m", stored: true });
  });

  test("a failed delete closes the offer before its toast", async () => {
    const r = run(async () => {
      throw new Error("x");
    });
    await r.done;
    expect(r.offers.at(-1)).toBeNull();
    expect(r.toast).toHaveBeenCalledWith("That message couldn't be deleted.");
  });

  test.each([
    ["past the deadline", new ConvexError({ code: "tooLate", message: "Too late to undo that one." }), "Too late to undo that one."],
    ["a network failure", new Error("Connection lost while action was in flight"), "Connection lost while action was in flight"],
    ["a thrown non-error", "boom", "That message couldn't be brought back."],
  ])("undo failing %s says so", async (_what, error, text) => {
    const toast = vi.fn();
    await undoDelete({ offer: () => {}, restore: async () => Promise.reject(error), toast });
    expect(toast).toHaveBeenCalledWith(text);
  });
});

test.each([
  ["oneself", "me", "c", false],
  ["no company", "u2", null, false],
  ["a colleague", "u2", "c", true],
])("messaging %s one-to-one opens a duet: %s", async (_what, userId, companyId, opens) => {
  const go = vi.fn();
  await messagePerson({ userId, me: "me", companyId, open: async () => "duet1", go, toast: () => {} });
  expect(go.mock.calls).toEqual(opens ? [["duet1"]] : []);
});
