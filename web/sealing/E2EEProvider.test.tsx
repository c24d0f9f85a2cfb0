// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";

// The backend's auth state and live answers, and this device's store, faked per test.
let auth = { isLoading: false, isAuthenticated: true };
const backend = fakeBackend();
const { answers } = backend;
const loads = new Map<string, (keys: unknown) => void>();

vi.mock("convex/react", () => ({ useConvexAuth: () => auth }));
const keysBackend = {};
vi.mock("@/data/keys", () => ({
  useKeyStatus: backend.query("keys:status"),
  useMyGrants: backend.query("keys:mine"),
  useKeysBackend: () => keysBackend,
}));
vi.mock("./deviceStore", () => ({
  DeviceKeyStore: {
    load: (userId: string) => new Promise((resolve) => loads.set(userId, resolve)),
    save: async () => {},
    clear: async () => {},
  },
}));

const { E2EEProvider, useE2EE } = await import("./E2EEProvider");

function Phase() {
  const { phase, publicKey } = useE2EE();
  return <p>{`${phase} ${publicKey ?? "-"}`}</p>;
}
const ui = () => (
  <E2EEProvider>
    <Phase />
  </E2EEProvider>
);
const key = (keyId: string) => ({ keyId, publicKey: `pk-${keyId}`, backup: {}, vault: {} });
const record = (userId: string, keyId: string) => ({ userId, keyId, publicKey: `pk-${keyId}` });

let screen: Screen;
beforeEach(() => {
  auth = { isLoading: false, isAuthenticated: true };
  backend.reset();
  loads.clear();
});
afterEach(() => screen?.unmount());

// The sealing code loads lazily, so the device read starts a few ticks after the render.
async function resolveLoad(userId: string, keys: unknown) {
  await vi.waitFor(() => expect(loads.has(userId)).toBe(true));
  await act(async () => loads.get(userId)!(keys));
}

describe("E2EEProvider", () => {
  test("useE2EE outside the provider fails", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(render(<Phase />)).rejects.toThrow("useE2EE must be used inside <E2EEProvider>.");
    spy.mockRestore();
  });

  test("signed out, then loading until both the status and this device's record are in", async () => {
    auth = { isLoading: false, isAuthenticated: false };
    screen = await render(ui());
    expect(screen.text()).toBe("signed-out -");
    auth = { isLoading: false, isAuthenticated: true };
    await screen.rerender(ui());
    expect(screen.text()).toBe("loading -");
    answers.set("keys:status", { userId: "u1", key: key("A") });
    await screen.rerender(ui());
    expect(screen.text()).toBe("loading -");
    await resolveLoad("u1", record("u1", "A"));
    expect(screen.text()).toBe("ready pk-A");
  });

  test.each([
    // The public key is this device's record's, whether or not it is current.
    ["a record of an older key", key("B"), record("u1", "A"), "unlock pk-A"],
    ["no record", key("A"), null, "unlock -"],
    ["no key on the server but an old record", null, record("u1", "A"), "setup pk-A"],
  ])("%s", async (_what, serverKey, stored, shown) => {
    answers.set("keys:status", { userId: "u1", key: serverKey });
    screen = await render(ui());
    await resolveLoad("u1", stored);
    expect(screen.text()).toBe(shown);
  });

  test("a device read for an account that is no longer current is dropped", async () => {
    answers.set("keys:status", { userId: "u1", key: key("A") });
    screen = await render(ui());
    answers.set("keys:status", { userId: "u2", key: null });
    await screen.rerender(ui());
    await resolveLoad("u2", null);
    expect(screen.text()).toBe("setup -");
    await resolveLoad("u1", record("u1", "A"));
    expect(screen.text()).toBe("setup -");
  });
});
