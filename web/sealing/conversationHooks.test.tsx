// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { render, type Screen } from "@/testing/render";
import { decryptionCache } from "./decryptionCache";

// The sealing context and the live `keys.space` answer, faked per test.
let phase = "ready";
let answer: unknown;
const sealing = {
  ensureKey: vi.fn(async () => {}),
  share: vi.fn(async () => {}),
  decryptFile: vi.fn(async (_s: string, _v: number, _iv: string, bytes: Uint8Array) => bytes),
};
const context = () => ({ phase, ...sealing });
let stableContext = context();
vi.mock("./E2EEProvider", () => ({ useE2EE: () => stableContext }));
const asked: unknown[] = [];
vi.mock("@/data/keys", () => ({
  useSpaceKeys: (spaceId: string | null) => {
    asked.push(spaceId);
    return spaceId === null ? undefined : answer;
  },
}));

const { useConversationKey, useDecryptedFileUrl } = await import("./useDecryption");

let screen: Screen;
let seen: unknown;
beforeEach(() => {
  phase = "ready";
  answer = undefined;
  asked.length = 0;
  sealing.ensureKey.mockClear();
  sealing.share.mockClear();
  sealing.decryptFile.mockClear();
  stableContext = context();
  decryptionCache.empty();
});
afterEach(() => {
  screen?.unmount();
  vi.unstubAllGlobals();
});

function Key() {
  seen = useConversationKey("S");
  return null;
}
const need = { userId: "u2", keyId: "k2", publicKey: "pk" };

describe("useConversationKey", () => {
  test("skips the query before ready and reads loading", async () => {
    phase = "unlock";
    stableContext = context();
    screen = await render(<Key />);
    expect(asked).toEqual([null]);
    expect(seen).toEqual({ state: "loading", withoutKeys: 0 });
  });

  test("a null answer stays loading and makes no attempt", async () => {
    answer = null;
    screen = await render(<Key />);
    expect(seen).toEqual({ state: "loading", withoutKeys: 0 });
    expect(sealing.ensureKey).not.toHaveBeenCalled();
  });

  test("a keyless space reads ok while its first key is made, once per answer", async () => {
    answer = { version: null, needs: [need], iHaveIt: false, withoutKeys: 2 };
    screen = await render(<Key />);
    await screen.rerender(<Key />);
    expect(seen).toEqual({ state: "ok", withoutKeys: 2 });
    expect(sealing.ensureKey).toHaveBeenCalledTimes(1);
    expect(sealing.ensureKey).toHaveBeenCalledWith("S");
  });

  test("a holder passes the key on to members who lack it", async () => {
    answer = { version: 3, needs: [need], iHaveIt: true, withoutKeys: 0 };
    screen = await render(<Key />);
    expect(sealing.share).toHaveBeenCalledWith("S", answer);
    expect(seen).toEqual({ state: "ok", withoutKeys: 0 });
  });

  test("a member without the current key waits, and passes nothing on", async () => {
    answer = { version: 3, needs: [need], iHaveIt: false, withoutKeys: 1 };
    screen = await render(<Key />);
    expect(seen).toEqual({ state: "waiting", withoutKeys: 1 });
    expect(sealing.share).not.toHaveBeenCalled();
    expect(sealing.ensureKey).not.toHaveBeenCalled();
  });

  test("a failed attempt is swallowed and made again only for a new answer", async () => {
    sealing.ensureKey.mockRejectedValueOnce(new Error("lost the race"));
    answer = { version: null, needs: [need], iHaveIt: false, withoutKeys: 0 };
    screen = await render(<Key />);
    await act(async () => {});
    await screen.rerender(<Key />);
    expect(sealing.ensureKey).toHaveBeenCalledTimes(1);
    answer = { version: null, needs: [need, { ...need, userId: "u3" }], iHaveIt: false, withoutKeys: 0 };
    await screen.rerender(<Key />);
    expect(sealing.ensureKey).toHaveBeenCalledTimes(2);
  });
});

function FileUrl({ file }: { file: Parameters<typeof useDecryptedFileUrl>[1] }) {
  seen = useDecryptedFileUrl("S", file);
  return null;
}
const sealedFile = { url: "https://files/1", meta: { v: 1, iv: "m", ct: "c" }, blobIv: "b1", mime: "image/png", ready: true };

describe("useDecryptedFileUrl", () => {
  test("a file that is not sealed passes its address through", async () => {
    screen = await render(<FileUrl file={{ url: "https://files/plain" }} />);
    expect(seen).toEqual({ url: "https://files/plain", failed: false });
  });

  test("a sealed file is downloaded and opened once into an object URL", async () => {
    const fetchMock = vi.fn(async () => new Response(new Uint8Array([1, 2, 3])));
    vi.stubGlobal("fetch", fetchMock);
    screen = await render(<FileUrl file={sealedFile} />);
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect((seen as { url: string }).url).toMatch(/^blob:/);
    expect(sealing.decryptFile).toHaveBeenCalledWith("S", 1, "b1", new Uint8Array([1, 2, 3]));
    await screen.rerender(<FileUrl file={{ ...sealedFile }} />);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  test("a download answering 404 reports failed, and a later change tries again", async () => {
    const fetchMock = vi.fn(async () => new Response("gone", { status: 404 }));
    vi.stubGlobal("fetch", fetchMock);
    screen = await render(<FileUrl file={sealedFile} />);
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect(seen).toEqual({ url: null, failed: true });
    await screen.rerender(<FileUrl file={{ ...sealedFile }} />);
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
