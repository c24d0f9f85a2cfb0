// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { messageRecord } from "@/testing/messageRecord";
import { render, type Screen } from "@/testing/render";

const backend = fakeBackend();
const composed: unknown[] = [];
vi.mock("@/data/messages", () => ({ useThread: backend.query("messages:thread") }));
// Texts arrive opened: the panel's own rules are what is under test.
vi.mock("@/sealing/useDecryption", () => ({ useReadableMessages: (_space: string, list: unknown) => list }));
vi.mock("./Composer", () => ({
  Composer: (p: unknown) => {
    composed.push(p);
    return null;
  },
}));

const { ThreadPanel } = await import("./ThreadPanel");

let n = 0;
function message(over: Record<string, unknown> = {}) {
  n += 1;
  return messageRecord({ _id: `m${n}`, _creationTime: 1_000 + n * 100, body: `text ${n}`, ...over });
}

let screen: Screen;
const onClose = vi.fn();
const show = async (newSince: number | null) => {
  screen = await render(<ThreadPanel parentId="p" spaceId="S" newSince={newSince} onClose={onClose} />);
};
beforeEach(() => {
  backend.reset();
  composed.length = 0;
  onClose.mockClear();
  n = 0;
});
afterEach(() => screen.unmount());

const rows = () => [...screen.container.querySelectorAll(".thread-row")];
const badge = () => screen.container.querySelector(".thread-new-count")?.textContent ?? null;

describe("ThreadPanel", () => {
  test("lists the parent above the replies and answers in the thread", async () => {
    const parent = message({ body: "the question", mine: true });
    backend.answers.set("messages:thread", { parent, replies: [message({ body: "first" }), message({ body: "second" })] });
    await show(null);
    const aside = screen.container.querySelector("aside.thread-panel")!;
    expect(aside.getAttribute("aria-label")).toBe("Thread");
    expect(screen.container.querySelector(".thread-parent")?.textContent).toContain("the question");
    expect(rows().map((r) => r.querySelector(".bubble")?.textContent)).toEqual(["the question", "first", "second"]);
    expect(composed.at(-1)).toMatchObject({ spaceId: "S", parentId: "p", placeholder: "Reply in thread" });
    // Nothing new: no divider, no badge, no glow.
    expect(screen.container.querySelector(".thread-divider")).toBeNull();
    expect(badge()).toBeNull();
    expect(screen.container.querySelector(".glow")).toBeNull();
  });

  test("marks others' live replies after newSince: one divider, the count, a staggered glow", async () => {
    const replies = [
      message({ _creationTime: 500, body: "seen before" }),
      message({ _creationTime: 1_500, body: "mine", mine: true }),
      message({ _creationTime: 1_600, deletedAt: 1_700, body: undefined }),
      message({ _creationTime: 1_800, body: "new one" }),
      message({ _creationTime: 1_900, body: "new two" }),
    ];
    backend.answers.set("messages:thread", { parent: message(), replies });
    await show(1_000);
    expect(badge()).toBe("2 new replies");
    const divider = screen.container.querySelectorAll(".new-divider.thread-divider");
    expect(divider).toHaveLength(1);
    expect(divider[0].getAttribute("role")).toBe("separator");
    expect(divider[0].textContent).toBe("New replies");
    expect(divider[0].nextElementSibling?.textContent).toContain("new one");
    const glowing = [...screen.container.querySelectorAll<HTMLElement>(".bubble.glow")];
    expect(glowing.map((b) => [b.textContent, b.style.animationDelay])).toEqual([
      ["new one", "420ms"],
      ["new two", "560ms"],
    ]);
    expect(screen.container.querySelector(".bubble.deleted")?.textContent).toBe("Message deleted");
  });

  test("one new reply reads in the singular", async () => {
    backend.answers.set("messages:thread", { parent: message(), replies: [message({ _creationTime: 5_000 })] });
    await show(1_000);
    expect(badge()).toBe("1 new reply");
  });

  test.each([
    ["still opening", { body: undefined, sealed: "pending" }, "…"],
    ["locked", { body: undefined, sealed: "locked" }, "🔒 This message can't be decrypted on this browser yet."],
    ["failed", { body: undefined, sealed: "failed" }, "🔒 This message can't be decrypted on this browser yet."],
  ])("a reply %s shows %s", async (_what, over, text) => {
    backend.answers.set("messages:thread", { parent: message(), replies: [message(over)] });
    await show(null);
    expect(rows()[1].querySelector(".bubble")?.textContent).toBe(text);
  });

  test("a shared file shows only who sent it; a deleted parent shows as deleted", async () => {
    const parent = message({ deletedAt: 9, body: undefined });
    backend.answers.set("messages:thread", { parent, replies: [message({ kind: "image", body: undefined, file: { url: null } })] });
    await show(null);
    expect(rows()[0].querySelector(".bubble.deleted")?.textContent).toBe("Message deleted");
    expect(rows()[1].querySelector(".bubble")).toBeNull();
    expect(rows()[1].querySelector(".msg-name")?.textContent).toBe("Bo Renner");
  });

  test("lists nothing while loading; Escape on the window and the close button close it", async () => {
    await show(null);
    expect(rows()).toHaveLength(0);
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(onClose).toHaveBeenCalledTimes(1);
    await screen.click(screen.container.querySelector('button[aria-label="Close thread"]')!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
