// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { messageRecord } from "@/testing/messageRecord";
import { render, type Screen } from "@/testing/render";
import type { Readable } from "@/sealing/useDecryption";
import type { Message } from "@/data/messages";
import type { SpaceView } from "@/data/spaces";

// The list with the real message actions; only the backend behind them is faked.
const backend = fakeBackend();
vi.mock("@/data/messages", () => ({
  useEditMessage: backend.mutation("messages:edit"),
  useRemoveMessage: backend.mutation("messages:remove"),
  useRestoreMessage: backend.mutation("messages:restore"),
  useReact: backend.mutation("messages:react"),
}));
vi.mock("@/data/spaces", () => ({
  useSetOnTheTable: backend.mutation("spaces:setOnTheTable"),
  useOpenDuet: backend.mutation("spaces:openDuet"),
}));
vi.mock("@/sealing/E2EEProvider", () => ({ useE2EE: () => ({ encryptFor: async (_space: string, text: string) => ({ v: 1, iv: "iv", ct: text }) }) }));
// Every row render draws its bubble outline once: a count of rows rendered.
const outlines = vi.hoisted(() => ({ drawn: 0 }));
vi.mock("@/frame/shapes", async (real) => {
  const shapes = await real<typeof import("@/frame/shapes")>();
  return { ...shapes, pebbleRadius: (id: string) => (outlines.drawn++, shapes.pebbleRadius(id)) };
});

// Each row's joins are worked out once per walk of the list: a count of walks.
const walks = vi.hoisted(() => ({ joins: 0 }));
vi.mock("./viewLogic", async (real) => {
  const logic = await real<typeof import("./viewLogic")>();
  return { ...logic, joinsWith: (...args: Parameters<typeof logic.joinsWith>) => (walks.joins++, logic.joinsWith(...args)) };
});

const { MessageList } = await import("./MessageList");
const { useMessageActions } = await import("./useMessageActions");

const space = { kind: "loop", onTheTable: null, readers: [] } as unknown as SpaceView;
const noop = () => {};
const none = new Set<string>();
const ME = { authorId: "me", author: { name: "Ada Lind", handle: "ada", avatarColor: 1, photo: null }, mine: true };
const row = (id: string, minutes: number, over: Record<string, unknown> = {}) =>
  messageRecord({ _id: id, _creationTime: Date.UTC(2026, 0, 5, 9, minutes), body: `text ${id}`, ...over }) as unknown as Readable<Message>;

function Conversation({ rows, view = space, from = 0 }: { rows: Readable<Message>[]; view?: SpaceView; from?: number }) {
  const a = useMessageActions({ spaceId: "s1", companyId: null, me: "me", go: noop });
  return (
    <>
      <MessageList spaceId="s1" rows={rows} from={from} space={view} window={null} openedAt={0} dividerId={null} myHandle="ada" opened={none} actions={a} onOpenThread={noop} onOpenReceipt={noop} noted={none} onNote={noop} />
      <p className="toast">{a.toast}</p>
    </>
  );
}

let screen: Screen;
beforeEach(() => backend.reset());
afterEach(() => screen?.unmount());

const field = () => screen.container.querySelector<HTMLTextAreaElement>("textarea.edit-field");
async function typeAndSave(text: string) {
  await act(async () => {
    const el = field()!;
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => void field()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
}

describe("editing from the list", () => {
  test("a failed edit reopens the editor with the typed text and says why", async () => {
    screen = await render(<Conversation rows={[row("m1", 0, { ...ME, body: "before" })]} />);
    await screen.click(screen.container.querySelector('[aria-label="Edit message"]')!);
    expect(field()!.value).toBe("before");
    backend.failWith(new Error("offline"));
    await typeAndSave("after, as typed ");
    expect(backend.calls).toEqual([["messages:edit", { messageId: "m1", enc: { v: 1, iv: "iv", ct: "after, as typed" }, mentionHandles: [] }]]);
    // The backend's row still holds the old text; the editor holds what was typed.
    expect(field()!.value).toBe("after, as typed ");
    expect(screen.container.querySelector(".toast")!.textContent).toBe("offline");
  });

  test("a saved edit leaves the editor", async () => {
    screen = await render(<Conversation rows={[row("m1", 0, { ...ME, body: "before" })]} />);
    await screen.click(screen.container.querySelector('[aria-label="Edit message"]')!);
    await typeAndSave("after");
    expect(field()).toBeNull();
    expect(screen.container.querySelector(".toast")!.textContent).toBe("");
  });
});

describe("what a change renders", () => {
  const cy = { authorId: "u3", author: { name: "Cy Dale", handle: "cy", avatarColor: 5, photo: null } };
  const earlier = [row("a", 0), row("b", 10, cy), row("c", 20, ME), row("d", 30)];
  const mineLast = [...earlier.slice(0, 3), row("d", 30, ME)];
  test.each([
    ["nothing new (the view renders again): no row", earlier, null, 0],
    ["another member's message after a quiet while: its own row", earlier, row("e", 50), 1],
    ["one that joins the row before: that row too", earlier, row("e", 31), 2],
    ["my own after mine: the row the receipt leaves too", mineLast, row("e", 50, ME), 2],
  ])("%s", async (_, before, added, rendered) => {
    screen = await render(<Conversation rows={before} />);
    outlines.drawn = 0;
    await screen.rerender(<Conversation rows={added ? [...before, added] : [...before]} />);
    expect(outlines.drawn).toBe(rendered);
  });
});

describe("what a render of the view for something else costs", () => {
  const rows = [row("a", 0), row("b", 10, ME)];
  const reader = { userId: "u2", name: "Bo", lastReadAt: Date.UTC(2026, 0, 5, 9, 20) };
  test.each([
    ["someone starts typing (a new answer, same readers): no walk of the rows", { typing: ["u2"] }, false],
    ["the readers are the same values in a new answer: no walk", { readers: [] }, false],
    ["someone read my message: the rows are walked (the receipt changes)", { readers: [reader] }, true],
    ["a message goes on the table: walked", { onTheTable: { messageId: "a", text: "x" } }, true],
  ])("%s", async (_, change, walked) => {
    screen = await render(<Conversation rows={rows} />);
    walks.joins = 0;
    await screen.rerender(<Conversation rows={rows} view={{ ...space, readers: [], ...change } as unknown as SpaceView} />);
    expect(walks.joins > 0).toBe(walked);
  });
});

describe("a long list as it slides on", () => {
  const bo = { authorId: "u2", author: { name: "Bo Berg", handle: "bo", avatarColor: 2, photo: null } };
  // Authors take turns: no row joins another, so a row renders only for itself.
  const turn = (i: number) => row(`k${i}x${(i * 7919).toString(36)}`, i * 10, i % 2 ? bo : {});
  const ids = () => [...screen.container.querySelectorAll<HTMLElement>(".msg")].map((el) => el.dataset.mid);
  const nodes = () => new Map([...screen.container.querySelectorAll<HTMLElement>(".msg")].map((el) => [el.dataset.mid, el]));

  test("one more at the end and one fewer at the start: the new row renders, the others stay as they are", async () => {
    let list = Array.from({ length: 100 }, (_, i) => turn(i));
    screen = await render(<Conversation rows={list} />);
    const before = nodes();
    let walked = 0;
    let most = 0;
    for (let n = 100; n < 140; n++) {
      list = [...list.slice(1), turn(n)];
      outlines.drawn = 0;
      walks.joins = 0;
      await screen.rerender(<Conversation rows={list} />);
      expect(outlines.drawn).toBe(1);
      walked += walks.joins;
      most = Math.max(most, walks.joins);
    }
    // A change walks a few blocks of the list (two joins a row), never the whole list.
    expect(walked / 40).toBeLessThan(70);
    expect(most).toBeLessThan(200);
    expect(ids()).toEqual(list.map((m) => m._id));
    // Rows that were there from the start are the same elements: none was mounted again.
    const after = nodes();
    for (const m of list.slice(0, 60)) expect(after.get(m._id), m._id).toBe(before.get(m._id));
  });

  // A block out of view stands in for its rows until it is laid out: an empty block, or one
  // standing in for rows it does not show yet, would be a gap above the first rows shown.
  test.each([0, 1, 37, 79, 80])("with the first %i rows not shown yet, every block holds rows and stands in for those alone", async (from) => {
    const list = Array.from({ length: 80 }, (_, i) => turn(i));
    screen = await render(<Conversation rows={list} from={from} />);
    const blocks = [...screen.container.querySelectorAll<HTMLElement>(".msg-block")];
    expect(blocks.map((b) => b.style.containIntrinsicSize)).toEqual(blocks.map((b) => `auto ${b.querySelectorAll(".msg").length * 60}px`));
    expect(blocks.every((b) => b.querySelector(".msg") !== null)).toBe(true);
    expect(ids()).toEqual(list.slice(from).map((m) => m._id));
    expect(screen.container.querySelectorAll(".msg-block > .msg").length).toBe(80 - from);
  });

  test("rows join across the places the list is cut", async () => {
    const list = Array.from({ length: 80 }, (_, i) => row(`j${i}q${(i * 104729).toString(36)}`, i));
    screen = await render(<Conversation rows={list} />);
    const rows = [...screen.container.querySelectorAll(".msg")];
    expect(rows.map((el) => [el.classList.contains("join-prev"), el.classList.contains("join-next")])).toEqual(
      list.map((_, i) => [i > 0, i < list.length - 1]),
    );
  });
});
