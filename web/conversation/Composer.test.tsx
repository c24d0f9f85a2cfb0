// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";
import { NoKey } from "@/sealing/errors";

const backend = fakeBackend();
let keys: unknown = { version: 1, iHaveIt: true };
const encryptFor = vi.fn(async (_space: string, text: string) => ({ v: 1, iv: "iv", ct: `sealed:${text}` }));
vi.mock("@/data/spaces", () => ({ usePeople: backend.query("spaces:people") }));
vi.mock("@/data/messages", () => ({ useSendMessage: backend.mutation("messages:send") }));
vi.mock("@/data/presence", () => ({ useHeartbeat: backend.mutation("presence:heartbeat") }));
vi.mock("@/data/files", () => ({
  useUploadUrl: backend.mutation("files:uploadUrl"),
  useAttachFile: backend.mutation("files:attach"),
}));
vi.mock("@/data/profiles", () => ({ useMyProfile: backend.query("profiles:me") }));
vi.mock("@/data/keys", () => ({ useSpaceKeys: () => keys }));
vi.mock("@/accounts/CompanyProvider", () => ({ useCompany: () => ({ companyId: "c1" }) }));
vi.mock("@/sealing/E2EEProvider", () => ({ useE2EE: () => ({ phase: "ready", encryptFor }) }));

const { Composer } = await import("./Composer");

const people = ["Ana Lee:ana", "Bo:bo", "Dana:dana", "Cy:cy", "Ed:ed", "Flo:flo", "Gus:gus"].map((s, i) => {
  const [name, handle] = s.split(":");
  return { userId: `u${i}`, name, handle, avatarColor: i, photo: null };
});

let screen: Screen;
const editLast = vi.fn();
beforeEach(async () => {
  backend.reset();
  backend.answers.set("spaces:people", people);
  keys = { version: 1, iHaveIt: true };
  encryptFor.mockClear();
  editLast.mockClear();
  vi.stubGlobal("requestAnimationFrame", (f: () => void) => setTimeout(f, 0));
  screen = await render(<Composer spaceId="S" placeholder="Message Desk" onEditLast={editLast} />);
});
afterEach(() => {
  screen.unmount();
  vi.unstubAllGlobals();
});

const field = () => screen.container.querySelector("textarea")!;
async function type(value: string) {
  await act(async () => {
    const el = field();
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(el, value);
    el.setSelectionRange(value.length, value.length);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function key(k: string, shiftKey = false) {
  await act(async () => {
    field().dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true, cancelable: true }));
  });
}
const sends = () => backend.calls.filter(([name]) => name === "messages:send").map(([, args]) => args);
const alertText = () => screen.container.querySelector("[role=alert]")?.textContent ?? null;

describe("sending", () => {
  test("Enter sends the trimmed text sealed, with its mentions; Shift+Enter and blanks do not", async () => {
    await type("   ");
    await key("Enter");
    await type("line one");
    await key("Enter", true);
    expect(sends()).toEqual([]);
    await type("  hi @Bo  ");
    await key("Enter");
    expect(encryptFor).toHaveBeenCalledWith("S", "hi @Bo");
    expect(sends()).toEqual([{ spaceId: "S", enc: { v: 1, iv: "iv", ct: "sealed:hi @Bo" }, mentionHandles: ["bo"] }]);
    expect(field().value).toBe("");
  });

  test("a failed send comes back only into an empty field, with its reason", async () => {
    backend.failWith(new Error("[CONVEX M(messages:send)] Uncaught Error: Connection lost"));
    await type("first words");
    await key("Enter");
    expect(field().value).toBe("first words");
    expect(alertText()).toBe("Connection lost");

    let reject!: (e: unknown) => void;
    backend.failWith(null);
    backend.resolveWith(() => new Promise((_, r) => (reject = r)));
    await key("Enter");
    await type("typed since");
    await act(async () => reject(new Error("offline")));
    expect(field().value).toBe("typed since");
    expect(alertText()).toBe("offline");
  });

  test("a missing key says who can help", async () => {
    encryptFor.mockRejectedValueOnce(new NoKey());
    await type("hello");
    await key("Enter");
    expect(alertText()).toBe("You can't send here until someone in this conversation shares its key with you.");
  });

  test("waiting for the key disables the field with its own placeholder", async () => {
    keys = { version: 2, iHaveIt: false };
    await screen.rerender(<Composer spaceId="S" placeholder="Message Desk" />);
    expect(field().disabled).toBe(true);
    expect(field().placeholder).toBe("Waiting for someone here to share this conversation's key with you…");
  });
});

describe("mentions and keys", () => {
  const rows = () => [...screen.container.querySelectorAll(".picker-row")].map((r) => r.textContent);

  test("an @ lists six people; arrows move the highlight; Enter puts the handle in with a blank", async () => {
    await type("hey @");
    expect(rows()).toHaveLength(6);
    await type("hey @an");
    expect(rows()).toEqual(["ALAna Lee@ana", "DDana@dana"]);
    await key("ArrowDown");
    await key("ArrowDown");
    expect(screen.container.querySelector(".picker-row.on")?.textContent).toContain("Dana");
    await key("Enter");
    expect(field().value).toBe("hey @dana ");
    expect(rows()).toEqual([]);
    expect(sends()).toEqual([]);
  });

  test("Escape closes the picker; ↑ in an empty field edits the last message, not in a filled one", async () => {
    await type("@");
    await key("Escape");
    expect(rows()).toEqual([]);
    await key("ArrowUp");
    expect(editLast).not.toHaveBeenCalled();
    await type("");
    await key("ArrowUp");
    expect(editLast).toHaveBeenCalledTimes(1);
  });

  test("typing signals at most every 2.5 s", async () => {
    await type("a");
    await type("ab");
    await type("abc");
    expect(backend.calls.filter(([n]) => n === "presence:heartbeat")).toEqual([["presence:heartbeat", { spaceId: "S", typing: true }]]);
  });
});
