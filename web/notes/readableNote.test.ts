import { afterEach, describe, expect, test } from "vitest";
import { decryptionCache, PERSONAL } from "@/sealing/decryptionCache";
import type { Id } from "@/convex/_generated/dataModel";
import type { Note } from "@/data/notes";
import { matching, notesShown } from "./filterNotes";
import { itemsOf, readableNote } from "./readableNote";

afterEach(() => decryptionCache.empty());

let n = 0;
const box = () => ({ v: 1, iv: `iv${++n}`, ct: "ct" });

function note(over: Partial<Note> = {}): Note {
  n += 1;
  return {
    _id: `note${n}` as Id<"notes">,
    spaceId: "space1" as Id<"spaces">,
    messageId: `m${n}` as Id<"messages">,
    space: { kind: "loop", name: "Desk", mark: "DE" },
    author: { name: "Ada", avatarColor: 1, photo: null, isMe: false },
    status: "ok",
    file: null,
    sentAt: 1,
    notedAt: 2,
    remindAt: null,
    reminderState: "scheduled",
    ...over,
  };
}

const read = (x: Note) => readableNote(x, decryptionCache.counter());

describe("readableNote", () => {
  test("text, remark and file name open from the cache; pending until then", () => {
    const enc = box();
    const remarkEnc = { iv: "r1", ct: "ct" };
    const meta = box();
    const x = note({ enc, remarkEnc, file: { url: null, meta } });
    expect(itemsOf([x]).map((i) => i.kind ?? i.scope)).toEqual(["space1", PERSONAL, "filemeta"]);
    expect(read(x)).toMatchObject({ text: null, remark: null, remarkLocked: true, sealed: "pending", file: { name: "Decrypting…" } });

    decryptionCache.remember("space1", enc, "see https://x.test");
    decryptionCache.remember(PERSONAL, remarkEnc, "why");
    decryptionCache.remember("space1", meta, JSON.stringify({ name: "plan.pdf" }));
    expect(read(x)).toMatchObject({ text: "see https://x.test", remark: "why", remarkLocked: false, sealed: null, file: { name: "plan.pdf" } });
  });

  test("older plain notes read as they are", () => {
    expect(read(note({ text: "hi", remark: "plain", file: { url: "u", name: "a.txt" } }))).toMatchObject({
      text: "hi",
      remark: "plain",
      remarkLocked: false,
      sealed: null,
      file: { name: "a.txt" },
    });
  });

  test("a text that can't be opened is locked", () => {
    const enc = box();
    const x = note({ enc });
    // A failed opening leaves LOCKED in the cache.
    decryptionCache.openMissing([{ scope: "space1", box: enc }], () => Promise.reject(new Error("no key")));
    return new Promise<void>((resolve) => setTimeout(resolve, 0)).then(() => {
      expect(read(x).sealed).toBe("locked");
    });
  });
});

describe("the notes page's list", () => {
  const link = note({ text: "read https://kivo.test/doc", author: { name: "Bo", avatarColor: 2, photo: null, isMe: false } });
  const plain = note({ text: "lunch at noon", remark: "Bring the report" });
  const reminded = note({ text: "https://later.test", remindAt: 5 });
  const all = [link, plain, reminded].map(read);

  test("shows notes without a reminder; links are those whose text holds one", () => {
    const { shown, links } = notesShown(all);
    expect(shown.map((x) => x._id)).toEqual([link._id, plain._id]);
    expect(links.map((x) => x._id)).toEqual([link._id]);
  });

  test.each([
    ["", [link._id, plain._id]],
    ["  REPORT ", [plain._id]],
    ["bo", [link._id]],
    ["desk", [link._id, plain._id]],
    ["nothing", []],
  ])("search %j", (q, ids) => {
    expect(matching(notesShown(all).shown, q).map((x) => x._id)).toEqual(ids);
  });
});
