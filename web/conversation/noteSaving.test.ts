import { describe, expect, it } from "vitest";
import { saveNote, type NoteSheetEdits } from "./noteSaving";

// What the note sheet sends for each way of leaving its fields, and what it says.
function world(fail: { save?: unknown; reminder?: unknown } = {}) {
  const sent: string[] = [];
  return {
    sent,
    io: (existed: boolean) => ({
      existed,
      seal: async (text: string) => `sealed(${text})`,
      save: async (remarkEnc?: string) => {
        sent.push(remarkEnc === undefined ? "save" : `save ${remarkEnc}`);
        if (fail.save) throw fail.save;
        return "n1";
      },
      clearRemark: async (id: string) => void sent.push(`clear ${id}`),
      setReminder: async (id: string, at: number | null) => {
        sent.push(`remind ${id} ${at}`);
        if (fail.reminder) throw fail.reminder;
      },
    }),
  };
}

describe("saving the note sheet", () => {
  it.each<[string, boolean, NoteSheetEdits, string[], string]>([
    ["a new note, nothing typed", false, { typed: null, picked: undefined }, ["save"], "Saved to Notes"],
    ["a new note with a remark (trimmed)", false, { typed: "  call Bo  ", picked: undefined }, ["save sealed(call Bo)"], "Saved to Notes"],
    ["a new note, only blanks typed", false, { typed: "   ", picked: undefined }, ["save"], "Saved to Notes"],
    // The remark was locked or still opening: the field showed empty and was never touched.
    ["only a reminder on a note whose remark never opened", true, { typed: null, picked: 5_000 }, ["save", "remind n1 5000"], "Saved — we'll nudge you"],
    ["the user emptied the remark", true, { typed: "", picked: undefined }, ["save", "clear n1"], "Note updated"],
    ["the user changed the remark", true, { typed: "new", picked: undefined }, ["save sealed(new)"], "Note updated"],
    ["clearing the reminder", true, { typed: null, picked: null }, ["save", "remind n1 null"], "Note updated"],
  ])("%s", async (_, existed, edits, wantSent, toast) => {
    const w = world();
    expect(await saveNote(edits, w.io(existed))).toEqual({ ok: true, toast });
    expect(w.sent).toEqual(wantSent);
  });

  it("a failed save shows its error, else the fallback, and sets no reminder", async () => {
    let w = world({ save: new Error("Uncaught Error: That message is gone.") });
    expect(await saveNote({ typed: null, picked: 5_000 }, w.io(false))).toEqual({ ok: false, error: "That message is gone." });
    expect(w.sent).toEqual(["save"]);
    w = world({ save: "boom" });
    expect(await saveNote({ typed: null, picked: undefined }, w.io(false))).toEqual({ ok: false, error: "Couldn't save that note." });
  });

  it("a saved note whose reminder fails says so and shows no toast", async () => {
    const w = world({ reminder: new Error("Error: Pick a time at least a minute from now.") });
    expect(await saveNote({ typed: "x", picked: 5_000 }, w.io(false))).toEqual({
      ok: false,
      error: "Saved to Notes, but the reminder wasn't set: Pick a time at least a minute from now.",
    });
    const v = world({ reminder: 42 });
    expect(await saveNote({ typed: null, picked: 5_000 }, v.io(true))).toEqual({
      ok: false,
      error: "Saved to Notes, but the reminder wasn't set: try again",
    });
  });
});
