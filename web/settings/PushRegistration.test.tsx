// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { mount } from "@/testing/mount";

// The push plugin as the page sees it: with no native side (every call rejected, as
// on the desktop) or as a phone that grants the permission.
type Listener = (event: never) => void;
const listeners = new Map<string, Listener>();
let native = false;
const refuse = () => Promise.reject(new Error("\"PushNotifications\" plugin is not implemented on web"));
const push = {
  createChannel: vi.fn(() => (native ? Promise.resolve() : refuse())),
  checkPermissions: vi.fn(() => (native ? Promise.resolve({ receive: "prompt" }) : refuse())),
  requestPermissions: vi.fn(() => Promise.resolve({ receive: "granted" })),
  addListener: vi.fn(async (name: string, fn: Listener) => {
    listeners.set(name, fn);
    return { remove: async () => void listeners.delete(name) };
  }),
  register: vi.fn(() => Promise.resolve()),
};
vi.mock("@capacitor/push-notifications", () => ({ PushNotifications: push }));
const clearMessageBadge = vi.fn();
vi.mock("@/sealing/keyMirror", () => ({
  clearMessageBadge,
  KivoKeys: { addListener: async (name: string, fn: Listener) => (listeners.set(`keys:${name}`, fn), { remove: async () => {} }) },
}));
const sentTokens: unknown[] = [];
const register = async (args: unknown) => void sentTokens.push(args);
vi.mock("@/data/push", () => ({ useRegisterPush: () => register }));
const pushed: string[] = [];
const router = { push: (to: string) => void pushed.push(to) };
vi.mock("next/navigation", () => ({ useRouter: () => router }));

const { PushRegistration } = await import("./PushRegistration");

const settle = () => act(async () => new Promise((r) => setTimeout(r, 20)));
const fire = (name: string, event: unknown) => act(() => listeners.get(name)?.(event as never));

let view: ReturnType<typeof mount> | null = null;
beforeEach(() => {
  listeners.clear();
  sentTokens.length = 0;
  pushed.length = 0;
  vi.clearAllMocks();
});
afterEach(() => view?.unmount());

describe("PushRegistration", () => {
  test("without a native side nothing registers or navigates; the badge clears at mount and on every return to the page", async () => {
    native = false;
    view = mount(<PushRegistration />);
    await vi.waitFor(() => expect(push.checkPermissions).toHaveBeenCalled());
    await settle();
    expect(push.register).not.toHaveBeenCalled();
    expect(listeners.has("registration")).toBe(false);
    expect(clearMessageBadge).toHaveBeenCalledTimes(1);
    // The app plugin's web side loads lazily; once it answers, its listener is in place.
    await act(async () => void (await (await import("@capacitor/app")).App.getState()));
    await settle();
    for (const state of ["hidden", "visible", "hidden", "visible"]) {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => state === "hidden" });
      await act(async () => void document.dispatchEvent(new Event("visibilitychange")));
    }
    expect(clearMessageBadge).toHaveBeenCalledTimes(3);
    expect(sentTokens).toEqual([]);
    expect(pushed).toEqual([]);
  });

  test("with a phone that grants it: every token is sent, and taps open the conversation without an origin", async () => {
    native = true;
    view = mount(<PushRegistration />);
    await vi.waitFor(() => expect(push.register).toHaveBeenCalledTimes(1));
    expect(push.createChannel).toHaveBeenCalledTimes(5);
    await fire("registration", { value: "tok-1" });
    await fire("registration", { value: "tok-2" });
    expect(sentTokens).toEqual([
      { token: "tok-1", platform: "android" },
      { token: "tok-2", platform: "android" },
    ]);
    await fire("pushNotificationActionPerformed", { notification: { data: { messageId: "m1" } } });
    expect(pushed).toEqual([]);
    await fire("pushNotificationActionPerformed", { notification: { data: { spaceId: "s1", messageId: "m1" } } });
    await fire("keys:messageTap", { spaceId: "s2", messageId: "m2" });
    expect(pushed).toEqual(["/s?id=s1&m=m1", "/s?id=s2&m=m2"]);
    view.unmount();
    view = null;
    expect(listeners.has("registration")).toBe(false);
  });
});
