// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { render, type Screen } from "@/testing/render";
import { WrongPassphrase } from "./errors";

// The sealing context, the router and the auth client, faked per test.
const sealing = { setup: vi.fn(), unlock: vi.fn(), lock: vi.fn(async () => {}) };
const order: string[] = [];
const router = { replace: vi.fn((to: string) => order.push(`replace ${to}`)), refresh: vi.fn() };

vi.mock("./E2EEProvider", () => ({ useE2EE: () => sealing }));
vi.mock("next/navigation", () => ({ useRouter: () => router }));
vi.mock("@convex-dev/auth/react", () => ({ useAuthActions: () => ({ signOut: async () => void order.push("signOut") }) }));

const { EncryptionSetup } = await import("./EncryptionSetup");

let screen: Screen;
beforeEach(() => {
  sealing.setup.mockReset().mockResolvedValue(undefined);
  sealing.unlock.mockReset().mockResolvedValue(undefined);
  sealing.lock.mockClear().mockImplementation(async () => void order.push("lock"));
  order.length = 0;
});
afterEach(() => screen?.unmount());

const inputs = () => [...screen.container.querySelectorAll("input")] as HTMLInputElement[];
const alertText = () => screen.container.querySelector("[role=alert]")?.textContent ?? null;
async function press(el: HTMLInputElement, key: string) {
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
}
async function fillCreation(pass: string, again = pass, tick = true) {
  const [p, c, ack] = inputs();
  await screen.type(p, pass);
  await screen.type(c, again);
  if (tick) await screen.click(ack);
}

describe("inside onboarding (with a step)", () => {
  test("shows the step tag, no sign-out, and calls onDone after set-up with replace false", async () => {
    const onDone = vi.fn();
    screen = await render(<EncryptionSetup mode="setup" step="Step 3 of 3" onDone={onDone} />);
    expect(screen.container.querySelector(".tag")?.textContent).toBe("Step 3 of 3");
    expect(screen.container.querySelector("main")).toBeNull();
    expect(screen.buttons(/Sign out/)).toHaveLength(0);
    const primary = screen.button("Turn on encryption");
    expect(primary.disabled).toBe(true);
    await fillCreation("a fine long passphrase");
    expect(primary.disabled).toBe(false);
    await screen.click(primary);
    expect(sealing.setup).toHaveBeenCalledWith("a fine long passphrase", { replace: false });
    expect(onDone).toHaveBeenCalledTimes(1);
    // Busy stays set: the screen is about to be replaced.
    expect(screen.button("Creating your keys…").disabled).toBe(true);
    expect(inputs()[0].value).toBe("");
  });
});

describe("full screen", () => {
  test("the sign-out button names the person's first name, and locks before signing out", async () => {
    screen = await render(<EncryptionSetup mode="unlock" personName="Ada Lind" />);
    expect(screen.container.querySelector("main.onboard.s5 > .aurora")).not.toBeNull();
    await screen.click(screen.button("Not Ada? Sign out"));
    expect(order).toEqual(["lock", "signOut", "replace /signin"]);
    expect(router.refresh).toHaveBeenCalled();
  });

  test("before the profile loads the button reads plain Sign out", async () => {
    screen = await render(<EncryptionSetup mode="setup" />);
    expect(screen.buttons("Sign out")).toHaveLength(1);
  });
});

describe("unlock", () => {
  test("Enter in the empty field asks for the passphrase; a wrong one keeps the text and clears busy", async () => {
    screen = await render(<EncryptionSetup mode="unlock" />);
    const [field] = inputs();
    await press(field, "Enter");
    expect(alertText()).toBe("Enter your passphrase.");
    expect(sealing.unlock).not.toHaveBeenCalled();
    sealing.unlock.mockRejectedValueOnce(new WrongPassphrase());
    await screen.type(field, "not it at all");
    await press(field, "Enter");
    expect(alertText()).toBe("That passphrase doesn't match. Check for typos — it's case-sensitive.");
    expect(field.value).toBe("not it at all");
    expect(screen.button("Unlock").disabled).toBe(false);
  });

  test.each([
    [new Error("Uncaught Error: This key backup is not protected strongly enough.\n  at handler"), "This key backup is not protected strongly enough."],
    ["a thrown text", "Something went wrong. Try again."],
  ])("a failure shows its first line: %s", async (thrown, shown) => {
    sealing.unlock.mockRejectedValueOnce(thrown);
    screen = await render(<EncryptionSetup mode="unlock" />);
    await screen.type(inputs()[0], "whatever it is");
    await screen.click(screen.button("Unlock"));
    expect(alertText()).toBe(shown);
  });

  test("Forgot and Back switch modes with everything emptied; reset replaces the key", async () => {
    sealing.unlock.mockRejectedValueOnce(new WrongPassphrase());
    screen = await render(<EncryptionSetup mode="unlock" />);
    await screen.type(inputs()[0], "half typed");
    await press(inputs()[0], "Enter");
    expect(alertText()).not.toBeNull();
    await screen.click(screen.button("Forgot your passphrase?"));
    expect(screen.container.querySelector("h1")?.textContent).toBe("Start over with a new passphrase");
    expect(screen.container.querySelector(".enc-warning")).not.toBeNull();
    expect(inputs().map((i) => (i.type === "checkbox" ? i.checked : i.value))).toEqual(["", "", false]);
    expect(alertText()).toBeNull();
    await screen.click(screen.button("Back to unlock"));
    expect(screen.container.querySelector("h1")?.textContent).toBe("Unlock your messages");
    await screen.click(screen.button("Forgot your passphrase?"));
    await fillCreation("a brand new passphrase");
    const primary = screen.button("Reset and continue");
    expect(primary.className).toContain("btn-danger");
    await screen.click(primary);
    expect(sealing.setup).toHaveBeenCalledWith("a brand new passphrase", { replace: true });
  });
});

describe("set-up checks", () => {
  test("Enter in the confirmation submits only when ready; the field marks a diverging confirmation", async () => {
    screen = await render(<EncryptionSetup mode="setup" />);
    await fillCreation("a fine long passphrase", "a fine short", false);
    const confirm = inputs()[1];
    expect(confirm.className).toBe("field bad");
    expect(confirm.getAttribute("aria-invalid")).toBe("true");
    await screen.type(confirm, "a fine long passphrase");
    await press(confirm, "Enter");
    expect(sealing.setup).not.toHaveBeenCalled();
    await screen.click(inputs()[2]);
    await press(confirm, "Enter");
    expect(sealing.setup).toHaveBeenCalledTimes(1);
  });

  test("Enter in the passphrase field does nothing; the meter lights one bar for a short phrase", async () => {
    screen = await render(<EncryptionSetup mode="setup" />);
    await screen.type(inputs()[0], "abcdef ");
    await press(inputs()[0], "Enter");
    expect(sealing.setup).not.toHaveBeenCalled();
    expect([...screen.container.querySelectorAll(".enc-meter i")].map((i) => i.className)).toEqual(["on s1", "", "", ""]);
    expect(screen.container.querySelector(".enc-hint")?.textContent).toBe("5 more characters to go");
  });
});
