// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { messageRecord } from "@/testing/messageRecord";
import { render } from "@/testing/render";
import { fakeMedia } from "@/testing/mount";
import type { Readable } from "@/sealing/useDecryption";
import type { Message } from "@/data/messages";
import { MessageRow, type MessageRowProps } from "./MessageRow";
import { ReadReceipt } from "./ReadReceipt";

const author = { name: "Ana Berg", handle: "ana", avatarColor: 2, photo: null };
function msg(over: Partial<Readable<Message>> = {}): Readable<Message> {
  return messageRecord({ body: "hello @Ana and @bo, see https://example.com/x", authorId: "u1", author, ...over }) as unknown as Readable<Message>;
}
const noop = () => {};
function props(over: Partial<MessageRowProps> = {}): MessageRowProps {
  return {
    m: msg(),
    spaceId: "s1",
    joinPrev: false,
    joinNext: false,
    fresh: false,
    myHandle: "ana",
    editing: false,
    threadNew: false,
    onTable: false,
    noted: false,
    canPin: true,
    onReact: noop,
    onOpenThread: noop,
    onPin: noop,
    onNote: noop,
    onOpenReceipt: noop,
    onStartEdit: noop,
    onSaveEdit: noop,
    onCancelEdit: noop,
    onDelete: noop,
    ...over,
  };
}
const html = (p: MessageRowProps) => {
  const host = document.createElement("div");
  host.innerHTML = renderToStaticMarkup(<MessageRow {...p} />);
  return host;
};
const labels = (host: Element) => [...host.querySelectorAll(".msg-actions button")].map((b) => b.getAttribute("aria-label"));

describe("MessageRow", () => {
  it.each([
    ["someone else's text", {}, ".bubble", "hello @Ana and @bo, see https://example.com/x", ["React 👍", "React 🔥", "React 🙏", "Reply in thread", "Put on the table", "Note this message"]],
    ["my own text", { mine: true }, ".bubble", "hello", ["React 👍", "React 🔥", "React 🙏", "Reply in thread", "Put on the table", "Note this message", "Edit message", "Delete message"]],
    ["my text still opening", { mine: true, body: undefined, sealed: "pending" }, ".bubble.sealed.pending", "Decrypting…", ["React 👍", "React 🔥", "React 🙏", "Reply in thread", "Put on the table", "Note this message", "Delete message"]],
    ["a text without its key", { body: undefined, sealed: "locked" }, ".bubble.sealed.locked", "🔒 Waiting for the key to this conversation", null],
    ["a text that failed to open", { body: undefined, sealed: "failed" }, ".bubble.sealed.failed", "🔒 This message couldn't be decrypted", null],
    ["my deleted text", { mine: true, body: undefined, deletedAt: 1 }, ".bubble.deleted", "You deleted this message", []],
    ["someone's deleted text", { body: undefined, deletedAt: 1 }, ".bubble.deleted", "Message deleted", []],
    ["my pending send", { mine: true, pending: true }, ".bubble", "hello", []],
  ] as const)("%s", (_, over, selector, text, actions) => {
    const host = html(props({ m: msg(over as Partial<Readable<Message>>) }));
    expect(host.querySelector(selector)?.textContent).toContain(text);
    if (actions !== null) expect(labels(host)).toEqual(actions);
  });

  it("marks mentions, the user's own, and links", () => {
    const host = html(props());
    expect([...host.querySelectorAll(".mention")].map((m) => m.className)).toEqual(["mention self", "mention"]);
    const link = host.querySelector("a.msg-link")!;
    expect([link.getAttribute("href"), link.getAttribute("target"), link.getAttribute("rel")]).toEqual(["https://example.com/x", "_blank", "noopener noreferrer"]);
  });

  it("shows the name line only at the head of a run and the avatar only at its foot", () => {
    const head = html(props({ joinNext: true }));
    expect(head.querySelector(".msg-name")?.textContent).toBe("Ana Berg");
    expect(head.querySelector(".msg-av")?.children.length).toBe(0);
    const foot = html(props({ joinPrev: true }));
    expect(foot.querySelector(".msg-meta")).toBeNull();
    expect(foot.querySelector(".msg-av .av")).not.toBeNull();
    expect(foot.querySelector(".msg")?.className).toContain("join-prev");
  });

  it("shows the send state in my foot, with the receipt only once stored", () => {
    const sending = html(props({ m: msg({ mine: true, pending: true }), receipt: { duet: false, readers: [] } }));
    expect(sending.querySelector(".msg-foot")?.textContent).toContain("Sending…");
    expect(sending.querySelector(".sent-kivo")?.className).toBe("sent-kivo sending");
    expect(sending.querySelector(".seen")).toBeNull();
    const sent = html(props({ m: msg({ mine: true, editedAt: 2 }), sentNow: true, receipt: { duet: false, readers: [] } }));
    expect(sent.querySelector(".sent-kivo")?.className).toBe("sent-kivo sent fill");
    expect(sent.querySelector(".msg-foot")?.textContent).toMatch(/ · edited· Sent$/);
  });

  it("shows reactions, the thread chip with its new mark, and the tags", () => {
    const host = html(
      props({
        m: msg({ reactions: [{ emoji: "👍", count: 2, mine: true }], replyCount: 1, repliers: [author] }),
        threadNew: true,
        onTable: true,
        noted: true,
      }),
    );
    expect(host.querySelector(".rx.mine")?.textContent).toBe("👍 2");
    expect(host.querySelector(".thread-chip.has-new")?.textContent).toBe("AB1 reply, new replies");
    expect(host.querySelector(".msg-tags")?.textContent).toBe("✦ On the table Noted");
    expect(host.querySelector('[aria-label="Take off the table"]')?.getAttribute("aria-pressed")).toBe("true");
    expect(host.querySelector('[aria-label="Edit your note"]')?.className).toContain("on");
  });

  it("starts editing on a double click of my text but not of a link in it", async () => {
    const onStartEdit = vi.fn();
    const s = await render(<MessageRow {...props({ m: msg({ mine: true }), onStartEdit })} />);
    const dbl = () => new MouseEvent("dblclick", { bubbles: true });
    await act(async () => void s.container.querySelector("a.msg-link")!.dispatchEvent(dbl()));
    expect(onStartEdit).not.toHaveBeenCalled();
    await act(async () => void s.container.querySelector(".morph-now")!.dispatchEvent(dbl()));
    expect(onStartEdit).toHaveBeenCalledWith("m1");
    s.unmount();
  });

  it("cross-fades an edited text from the old one, but not a text that first opens", async () => {
    const s = await render(<MessageRow {...props({ m: msg({ body: undefined, sealed: "pending" }) })} />);
    await s.rerender(<MessageRow {...props({ m: msg({ body: "first" }) })} />);
    expect(s.container.querySelector(".morph-old")).toBeNull();
    await s.rerender(<MessageRow {...props({ m: msg({ body: "second" }) })} />);
    expect(s.container.querySelector(".morph-old")?.textContent).toBe("first");
    expect(s.container.querySelector(".morph-now")?.className).toBe("morph-now morph-new");
    s.unmount();
  });

  describe("a changed text's bubble", () => {
    // happy-dom lays nothing out: each bubble reports the size its text would have,
    // both when read and through the observer that keeps sizes current.
    const sizes: Record<string, { width: number; height: number }> = { first: { width: 120, height: 40 }, "first!": { width: 120.5, height: 40 }, "a much longer second": { width: 260, height: 62 } };
    const sizeOf = (el: Element) => sizes[el.querySelector(".morph-now")?.textContent ?? ""] ?? { width: 0, height: 0 };
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private report: ResizeObserverCallback) {}
        observe(el: Element) {
          const size = sizeOf(el);
          this.report([{ target: el, borderBoxSize: [{ inlineSize: size.width, blockSize: size.height }] } as unknown as ResizeObserverEntry], this as unknown as ResizeObserver);
        }
        unobserve() {}
        disconnect() {}
      },
    );
    type Step = { body: string; reactions?: number };
    async function editAcross(steps: (string | Step)[], reduce = false) {
      fakeMedia(new Set(reduce ? ["(prefers-reduced-motion: reduce)"] : []));
      const played: { frames: Keyframe[]; duration: unknown }[] = [];
      let reads = 0;
      const rect = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
        reads++;
        const size = sizeOf(this);
        return { ...size, x: 0, y: 0, top: 0, left: 0, right: size.width, bottom: size.height, toJSON: () => size } as DOMRect;
      });
      const animate = HTMLElement.prototype.animate;
      HTMLElement.prototype.animate = function (frames: Keyframe[], options?: KeyframeAnimationOptions) {
        played.push({ frames, duration: options?.duration });
        return {} as Animation;
      } as typeof HTMLElement.prototype.animate;
      const row = (step: string | Step) => {
        const { body, reactions = 0 } = typeof step === "string" ? { body: step } : step;
        return <MessageRow {...props({ m: msg({ body, reactions: reactions ? [{ emoji: "👍", count: reactions, mine: false }] : [] }) })} />;
      };
      const s = await render(row(steps[0]));
      for (const step of steps.slice(1)) await s.rerender(row(step));
      s.unmount();
      rect.mockRestore();
      HTMLElement.prototype.animate = animate;
      return { played, reads };
    }

    it.each([
      ["grows to its new size and flashes", ["first", "a much longer second"], [420, 700], [{ width: "120px", height: "40px" }, { width: "260px", height: "62px" }], 1],
      ["only flashes when the size moves by a pixel or less", ["first", "first!"], [700], null, 1],
      ["does nothing when the same text renders again", ["first", "first"], [], null, 0],
      ["reads no layout when only its reactions change", ["first", { body: "first", reactions: 1 }, { body: "first", reactions: 2 }], [], null, 0],
    ] as const)("%s", async (_, steps, durations, sizeFrames, reads) => {
      const done = await editAcross([...steps]);
      expect(done.played.map((a) => a.duration)).toEqual(durations);
      expect(done.reads).toBe(reads);
      if (sizeFrames) expect(done.played[0].frames).toEqual(sizeFrames);
      if ((durations as readonly number[]).includes(700)) expect(done.played.at(-1)!.frames[0]).toEqual({ filter: "brightness(1.35) saturate(1.25)" });
    });

    it("holds still under reduced motion", async () => {
      expect((await editAcross(["first", "a much longer second"], true)).played).toEqual([]);
    });
  });

  it("saves an edit on Enter, keeps Shift+Enter, and cancels on Escape", async () => {
    const onSaveEdit = vi.fn();
    const onCancelEdit = vi.fn();
    const s = await render(<MessageRow {...props({ m: msg({ mine: true, body: "draft" }), editing: true, onSaveEdit, onCancelEdit })} />);
    const field = s.container.querySelector("textarea.edit-field") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(field);
    const key = (k: string, shiftKey = false) => act(async () => void field.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true })));
    await key("Enter", true);
    expect(onSaveEdit).not.toHaveBeenCalled();
    await key("Enter");
    expect(onSaveEdit).toHaveBeenCalledWith("m1", "draft");
    await key("Escape");
    expect(onCancelEdit).toHaveBeenCalledTimes(1);
    expect(s.container.querySelector(".msg-actions, .reactions, .msg-foot")).toBeNull();
    s.unmount();
  });
});

describe("ReadReceipt", () => {
  const r = (name: string, userId: string) => ({ name, userId, avatarColor: 1, photo: null });
  it.each([
    [[], false, "· Sent"],
    [[r("Bo Renner", "a")], false, "· Seen by Bo"],
    [[r("Bo Renner", "a"), r("Cy Dale", "b")], false, "· Seen by Bo and Cy"],
    [[r("Bo Renner", "a"), r("Cy Dale", "b"), r("Di", "c"), r("Ed", "d")], false, "· Seen by 4"],
    [[r("Bo Renner", "a"), r("Cy Dale", "b")], true, "· Seen"],
  ])("%j in a duet: %s", (readers, duet, text) => {
    const host = document.createElement("div");
    host.innerHTML = renderToStaticMarkup(<ReadReceipt readers={readers} duet={duet} onOpen={noop} />);
    expect(host.querySelectorAll(".seen-avs .av").length).toBe(Math.min(readers.length, 3));
    const button = host.querySelector("button")!;
    button.querySelector(".seen-avs")?.remove();
    expect(button.textContent).toBe(text);
    expect(button.className).toBe(readers.length ? "seen seen-yes seen-btn" : "seen seen-btn");
  });
});
