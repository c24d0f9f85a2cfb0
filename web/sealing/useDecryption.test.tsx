// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { render, type Screen } from "@/testing/render";
import { NoKey } from "./errors";
import { decryptionCache, FAILED, LOCKED, type CacheEntry, type DecryptItem } from "./decryptionCache";

// The sealing context: its phase, and a decrypt whose outcome per IV the test sets.
let phase = "ready";
const outcomes = new Map<string, string | Error>();
// Each opening ends in a task of its own after this many ms, as the browser's do; 0: at once.
let openingMs = 0;
const decrypt = vi.fn(async ({ box }: DecryptItem) => {
  if (openingMs) await new Promise((r) => setTimeout(r, openingMs));
  const outcome = outcomes.get(box.iv);
  if (outcome === undefined) return new Promise<string>(() => {});
  if (outcome instanceof Error) throw outcome;
  return outcome;
});
vi.mock("./E2EEProvider", () => ({ useE2EE: () => ({ phase, decrypt }) }));

const { useReadableMessages, useReadableText, readFileMeta, openNewest, NEW_BOX_WAIT_MS } = await import("./useDecryption");

const box = (iv: string) => ({ v: 1, iv, ct: "c" });
const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

let screen: Screen;
beforeEach(() => {
  phase = "ready";
  openingMs = 0;
  outcomes.clear();
  decrypt.mockClear();
  decryptionCache.empty();
});
afterEach(() => screen?.unmount());

function Text({ iv }: { iv: string }) {
  return <p>{useReadableText("S", box(iv), "…")}</p>;
}

describe("useDecryption", () => {
  test("two components showing one box cause one opening; both read it", async () => {
    outcomes.set("a", "hello");
    screen = await render(
      <>
        <Text iv="a" />
        <Text iv="a" />
      </>,
    );
    await flush();
    expect(decrypt).toHaveBeenCalledTimes(1);
    expect(screen.text()).toBe("hellohello");
  });

  test("nothing is opened before the phase is ready; the first ready render takes it up", async () => {
    phase = "unlock";
    outcomes.set("a", "later");
    screen = await render(<Text iv="a" />);
    await flush();
    expect(decrypt).not.toHaveBeenCalled();
    expect(screen.text()).toBe("…");
    phase = "ready";
    await screen.rerender(<Text iv="a" />);
    await flush();
    expect(screen.text()).toBe("later");
  });

  test("a locked box opens again when the grants change, without anyone asking", async () => {
    outcomes.set("a", new NoKey());
    screen = await render(<Text iv="a" />);
    await flush();
    expect(screen.text()).toBe("…");
    outcomes.set("a", "granted");
    await act(async () => decryptionCache.retryLocked());
    await flush();
    expect(screen.text()).toBe("granted");
  });
});

describe("useDecryption renders", () => {
  let renders = 0;
  function Counted({ scope, iv }: { scope: string; iv: string }) {
    renders++;
    return <p>{useReadableText(scope, box(iv), "…")}</p>;
  }

  test("a reader renders again when its own box opens, not when boxes of others do", async () => {
    renders = 0;
    outcomes.set("a", "mine");
    outcomes.set("b", "theirs");
    screen = await render(
      <>
        <Counted scope="S" iv="a" />
        <Text iv="b" />
      </>,
    );
    await flush();
    expect(screen.text()).toBe("minetheirs");
    const settled = renders;
    // Another space's box, and a box under the same IV in another scope, open meanwhile.
    outcomes.set("c", "elsewhere");
    await act(async () => decryptionCache.openMissing([{ scope: "T", box: box("c") }, { scope: "T", box: box("a") }], decrypt));
    await flush();
    expect(decryptionCache.read("T", box("c"), 0)).toBe("elsewhere");
    expect(renders).toBe(settled);
  });
});

type Msg = { _id: string; enc?: { v: number; iv: string; ct: string }; body?: string; file?: { url: string; meta?: { v: number; iv: string; ct: string }; blobIv?: string } };
let seen: unknown;
function Messages({ list }: { list: Msg[] | undefined }) {
  seen = useReadableMessages("S", list);
  return null;
}

describe("useReadableMessages", () => {
  test("nothing while the list loads; plain messages unchanged; sealed ones pending, then read, locked or failed", async () => {
    screen = await render(<Messages list={undefined} />);
    expect(seen).toBeUndefined();
    const list: Msg[] = [
      { _id: "old", body: "in the clear" },
      { _id: "m1", enc: box("t1") },
      { _id: "m2", enc: box("t2") },
      { _id: "m3", enc: box("t3") },
      { _id: "m4", enc: box("t4"), body: "stale" },
    ];
    outcomes.set("t1", "opened").set("t2", new NoKey()).set("t3", new Error("bad box"));
    await screen.rerender(<Messages list={list} />);
    await flush();
    expect(seen).toEqual([
      { _id: "old", body: "in the clear" },
      { _id: "m1", enc: box("t1"), body: "opened" },
      { _id: "m2", enc: box("t2"), sealed: "locked" },
      { _id: "m3", enc: box("t3"), sealed: "failed" },
      { _id: "m4", enc: box("t4"), sealed: "pending" },
    ]);
  });

  test("file descriptions are opened beside the text and read with their fallbacks", async () => {
    outcomes.set("f1", '{"name":null,"size":"12"}').set("f2", "not json");
    const file = (iv: string) => ({ url: "https://files/x", meta: box(iv), blobIv: "b" });
    screen = await render(<Messages list={[{ _id: "a", file: file("f1") }, { _id: "b", file: file("f2") }]} />);
    await flush();
    expect(decrypt).toHaveBeenCalledWith({ scope: "S", box: box("f1"), kind: "filemeta" });
    expect((seen as Msg[]).map((m) => m.file)).toEqual([
      { ...file("f1"), name: "file", mime: "application/octet-stream", ready: true },
      { ...file("f2"), name: "Encrypted file", mime: "application/octet-stream", ready: false },
    ]);
  });

  test("an entry stays the same object until its message or its opened text changes", async () => {
    outcomes.set("t1", "one").set("t2", "two");
    // Every answer of the live query is a fresh copy of every message.
    const answer = (extra: Msg[] = []): Msg[] => [
      { _id: "m1", enc: box("t1") },
      { _id: "m2", enc: box("t2") },
      { _id: "m3", enc: box("t3") },
      ...extra,
    ];
    screen = await render(<Messages list={answer()} />);
    await flush();
    const first = seen as Msg[];
    expect(first.map((m) => m.body)).toEqual(["one", "two", undefined]);

    // A new message: the others keep their entries.
    await screen.rerender(<Messages list={answer([{ _id: "m4", body: "plain" }])} />);
    const second = seen as Msg[];
    expect(second.slice(0, 3).every((m, i) => m === first[i])).toBe(true);

    // The third box opens: only its entry is new.
    outcomes.set("t3", "three");
    await screen.rerender(<Messages list={answer([{ _id: "m4", body: "plain" }])} />);
    await act(async () => decryptionCache.remember("S", box("t3"), "three"));
    const third = seen as Msg[];
    expect([third[0] === second[0], third[1] === second[1], third[2] === second[2], third[3] === second[3]]).toEqual([true, true, false, true]);
    expect(third[2].body).toBe("three");

    // A changed message (edited into a new box) gets a new entry.
    outcomes.set("t9", "edited");
    await screen.rerender(<Messages list={[{ _id: "m1", enc: box("t9") }, ...answer([{ _id: "m4", body: "plain" }]).slice(1)]} />);
    await flush();
    const fourth = seen as Msg[];
    expect(fourth[0]).not.toBe(third[0]);
    expect(fourth[0].body).toBe("edited");
    expect(fourth[1]).toBe(third[1]);
  });

  test("a list that keeps its message objects reads a kept locked box as opened once its key comes", async () => {
    outcomes.set("t1", "one").set("t2", new NoKey());
    const list: Msg[] = [
      { _id: "m1", enc: box("t1") },
      { _id: "m2", enc: box("t2") },
    ];
    screen = await render(<Messages list={list} />);
    await flush();
    const first = seen as Msg[];
    expect(first.map((m) => m.body ?? (m as { sealed?: string }).sealed)).toEqual(["one", "locked"]);
    // The same objects in a new list (one more message): the settled entries stay.
    const longer = [...list, { _id: "m3", body: "plain" }];
    await screen.rerender(<Messages list={longer} />);
    expect((seen as Msg[]).slice(0, 2).every((m, i) => m === first[i])).toBe(true);
    outcomes.set("t2", "two");
    await act(async () => decryptionCache.retryLocked());
    await flush();
    const after = seen as Msg[];
    expect(after.map((m) => m.body)).toEqual(["one", "two", "plain"]);
    expect(after[0]).toBe(first[0]);
  });

  test("a list whose boxes open one task after another renders a few times, not once per box", async () => {
    const list: Msg[] = Array.from({ length: 20 }, (_, i) => ({ _id: `m${i}`, enc: box(`b${i}`) }));
    for (const m of list) outcomes.set(m.enc!.iv, `text ${m.enc!.iv}`);
    openingMs = 1;
    let renders = 0;
    function Counted() {
      renders++;
      seen = useReadableMessages("S", list);
      return null;
    }
    screen = await render(<Counted />);
    const before = renders;
    // Outside act, which would hold every render back to its end, as the page runs.
    const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    env.IS_REACT_ACT_ENVIRONMENT = false;
    await new Promise((r) => setTimeout(r, 250));
    env.IS_REACT_ACT_ENVIRONMENT = true;
    expect((seen as Msg[]).map((m) => m.body)).toEqual(list.map((m) => `text ${m.enc!.iv}`));
    expect(renders - before).toBeLessThanOrEqual(3);
  });

  test("someone's new message shows once, with its text, not sealed first; a box that does not open shows sealed after a moment", async () => {
    const history: Msg[] = [{ _id: "m1", enc: box("h1") }];
    outcomes.set("h1", "hello");
    const shows: (string | undefined)[][] = [];
    function Watched({ list }: { list: Msg[] }) {
      const readable = useReadableMessages("S", list) as Msg[] | undefined;
      seen = readable;
      if (readable) shows.push(readable.map((m) => m.body ?? (m as { sealed?: string }).sealed));
      return null;
    }
    screen = await render(<Watched list={history} />);
    await flush();
    expect(seen).toMatchObject([{ body: "hello" }]);
    openingMs = 5;
    outcomes.set("n1", "new one");
    shows.length = 0;
    await screen.rerender(<Watched list={[...history, { _id: "m2", enc: box("n1") }]} />);
    await act(async () => new Promise((r) => setTimeout(r, 60)));
    expect((seen as Msg[]).map((m) => m.body)).toEqual(["hello", "new one"]);
    expect(shows.every((s) => s.length === 1 || s[1] === "new one")).toBe(true);

    // A box that never opens holds nothing back for long.
    shows.length = 0;
    await screen.rerender(<Watched list={[...history, { _id: "m2", enc: box("n1") }, { _id: "m3", enc: box("never") }]} />);
    expect((seen as Msg[]).length).toBe(2);
    await act(async () => new Promise((r) => setTimeout(r, NEW_BOX_WAIT_MS + 50)));
    expect(shows.at(-1)).toEqual(["hello", "new one", "pending"]);
    // Nor does it hold back the next list, which brings no box of its own.
    await screen.rerender(<Watched list={[...history, { _id: "m2", enc: box("n1") }, { _id: "m3", enc: box("never") }, { _id: "m4", body: "plain" }]} />);
    expect(shows.at(-1)).toEqual(["hello", "new one", "pending", "plain"]);
  });

  test("a list standing back for its new box shows as soon as the box opens, not on a later frame", async () => {
    outcomes.set("h1", "hello");
    function Watched({ list }: { list: Msg[] }) {
      seen = useReadableMessages("S", list) as Msg[] | undefined;
      return null;
    }
    screen = await render(<Watched list={[{ _id: "m1", enc: box("h1") }]} />);
    await flush();
    // A busy page: no frame comes for a while (the cache's frame listeners fall back to 100 ms).
    vi.stubGlobal("requestAnimationFrame", () => 0);
    try {
      openingMs = 5;
      outcomes.set("n1", "new one");
      await screen.rerender(<Watched list={[{ _id: "m1", enc: box("h1") }, { _id: "m2", enc: box("n1") }]} />);
      expect((seen as Msg[]).length).toBe(1);
      await act(async () => new Promise((r) => setTimeout(r, 40)));
      expect((seen as Msg[]).map((m) => m.body)).toEqual(["hello", "new one"]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test("held from the first answer (a panel opening on replies not read yet): nothing, then the texts; a box that never opens shows after a moment", async () => {
    const shows: ((string | undefined)[] | undefined)[] = [];
    function Panel({ list }: { list: Msg[] }) {
      const readable = useReadableMessages("S", list, true) as Msg[] | undefined;
      shows.push(readable?.map((m) => m.body ?? (m as { sealed?: string }).sealed));
      return null;
    }
    openingMs = 5;
    outcomes.set("r1", "reply one").set("r2", "reply two");
    screen = await render(<Panel list={[{ _id: "a", enc: box("r1") }, { _id: "b", enc: box("r2") }]} />);
    await act(async () => new Promise((r) => setTimeout(r, 60)));
    expect(shows.at(-1)).toEqual(["reply one", "reply two"]);
    expect(shows.filter((s) => s !== undefined && s.includes("pending"))).toEqual([]);

    shows.length = 0;
    screen.unmount();
    screen = await render(<Panel list={[{ _id: "c", enc: box("never") }]} />);
    expect(shows.at(-1)).toBeUndefined();
    await act(async () => new Promise((r) => setTimeout(r, NEW_BOX_WAIT_MS + 50)));
    expect(shows.at(-1)).toEqual(["pending"]);
  });

  const metas: [CacheEntry | undefined, object][] = [
    [undefined, { name: "Decrypting…", mime: "application/octet-stream", ready: false }],
    [LOCKED, { name: "🔒 Encrypted file", mime: "application/octet-stream", ready: false }],
    [FAILED, { name: "🔒 Encrypted file", mime: "application/octet-stream", ready: false }],
    ["null", { name: "Encrypted file", mime: "application/octet-stream", ready: false }],
    ['{"name":"a.pdf","mime":"application/pdf","size":3}', { name: "a.pdf", mime: "application/pdf", size: 3, ready: true }],
    ['{"name":42}', { name: "42", mime: "application/octet-stream", ready: true }],
  ];
  test.each(metas)("readFileMeta(%s)", (entry, meta) => {
    expect(readFileMeta(entry)).toEqual(meta);
  });
});

describe("openNewest", () => {
  const msg = (iv: string, meta?: string) => ({ _id: iv, enc: box(iv), ...(meta ? { file: { meta: box(meta) } } : {}) });
  const opened = () => decrypt.mock.calls.map(([item]) => item.box.iv);

  test("opens what arrived at the end, text and file description, and stops at the first message already known", () => {
    openNewest("S", [msg("a"), msg("b")], decrypt);
    expect(opened()).toEqual(["b", "a"]);
    decrypt.mockClear();
    // A new message after the known ones; an edit further back ("a" got a new box) is left to the render.
    openNewest("S", [msg("a2"), msg("b"), msg("c", "c-meta"), msg("d")], decrypt);
    expect(opened()).toEqual(["d", "c", "c-meta"]);
    decrypt.mockClear();
    openNewest("S", [msg("a2"), msg("b"), msg("c", "c-meta"), msg("d")], decrypt);
    expect(opened()).toEqual([]);
  });

  test("a list seen for the first time: only its newest rows, not the whole page", () => {
    const page = Array.from({ length: 200 }, (_, i) => msg(`m${i}`));
    openNewest("S", page, decrypt);
    expect(decrypt.mock.calls.length).toBeLessThanOrEqual(50);
    expect(opened()[0]).toBe("m199");
  });
});
