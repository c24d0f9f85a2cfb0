import { describe, expect, test, vi } from "vitest";
import { NoKey } from "@/sealing/errors";
import { MAX_FILE_BYTES, NO_KEY_TO_SHARE, shareFiles, type ShareDeps } from "./sharing";

// A file whose size is claimed without holding the bytes.
function file(name: string, type = "", size = 3): File {
  const f = new File([new Uint8Array(Math.min(size, 8))], name, { type });
  Object.defineProperty(f, "size", { value: size });
  return f;
}

function deps(over: Partial<ShareDeps> = {}) {
  const errors: (string | null)[] = [];
  const attached: unknown[] = [];
  const d: ShareDeps = {
    waitingForKey: false,
    seal: vi.fn(async (_bytes, meta) => ({ iv: "iv", data: new Uint8Array([9]), meta: { v: 1, iv: "m", ct: JSON.stringify(meta) } })),
    uploadUrl: vi.fn(async () => "https://up"),
    upload: vi.fn(async () => Response.json({ storageId: "st" })),
    attach: vi.fn(async (args) => {
      attached.push(args);
    }),
    setError: (text) => errors.push(text),
    ...over,
  };
  return { d, errors, attached, last: () => errors[errors.length - 1] };
}

describe("shareFiles", () => {
  test("seals each file with its name, type and size and attaches images as images", async () => {
    const s = deps();
    await shareFiles([file("cat.png", "image/png"), file("notes")], s.d);
    expect(s.d.seal).toHaveBeenNthCalledWith(2, expect.any(Uint8Array), { name: "notes", mime: "application/octet-stream", size: 3 });
    expect(s.attached).toMatchObject([{ kind: "image", storageId: "st", blobIv: "iv" }, { kind: "file" }]);
    expect(s.last()).toBeNull();
  });

  test("a pick of seven shares five and says two were left out", async () => {
    const s = deps();
    await shareFiles(Array.from({ length: 7 }, (_, i) => file(`f${i}.txt`)), s.d);
    expect(s.attached).toHaveLength(5);
    expect(s.last()).toBe("You can share 5 files at a time: 2 were left out.");
  });

  test("the 50 MB limit: exactly 50 MB is shared, one byte more is refused by name; the others go on", async () => {
    const s = deps();
    await shareFiles([file("big.bin", "", MAX_FILE_BYTES + 1), file("ok.bin", "", MAX_FILE_BYTES)], s.d);
    expect(s.attached).toHaveLength(1);
    expect(s.last()).toBe("big.bin is over the 50 MB limit.");
  });

  test.each([
    ["an upload answer that is not ok", { upload: async () => new Response("no", { status: 413 }) }, "Upload failed (413)"],
    ["a missing key", { seal: async () => { throw new NoKey(); } }, NO_KEY_TO_SHARE],
    ["a server refusal", { attach: async () => { throw new Error("[CONVEX M(files:attach)] Uncaught Error: That file is already shared.") } }, "That file is already shared."],
    ["a thrown non-error", { uploadUrl: async () => { throw "boom"; } }, "Could not share a.txt."],
  ] as [string, Partial<ShareDeps>, string][])("shows %s", async (_what, over, text) => {
    const s = deps(over);
    await shareFiles([file("a.txt")], s.d);
    expect(s.last()).toBe(text);
  });

  test("waiting for the key refuses at once", async () => {
    const s = deps({ waitingForKey: true });
    await shareFiles([file("a.txt")], s.d);
    expect(s.d.seal).not.toHaveBeenCalled();
    expect(s.last()).toBe(NO_KEY_TO_SHARE);
  });
});
