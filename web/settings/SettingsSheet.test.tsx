// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fakeBackend } from "@/testing/fakeBackend";
import { render, type Screen } from "@/testing/render";

const backend = fakeBackend();
const { answers, calls } = backend;
vi.mock("@/data/profiles", () => ({
  useUpdateSettings: backend.mutation("profiles:updateSettings"),
  usePhotoUploadUrl: backend.mutation("profiles:photoUploadUrl"),
  useSetPhoto: backend.mutation("profiles:setPhoto"),
  useMyProfile: backend.query("profiles:me"),
}));
const company = { _id: "k1", name: "Korvel", mark: "K", role: "member" as const };
vi.mock("@/accounts/CompanyProvider", () => ({
  useCompany: () => ({ company, companyId: "k1", companies: [company], switchTo: () => {}, loading: false }),
}));
vi.mock("@/accounts/CompanyPanel", () => ({ CompanyPanel: () => <div>company panel</div> }));
const order: string[] = [];
const sealing = { phase: "ready", publicKey: null as string | null, lock: vi.fn(async () => void order.push("lock")) };
vi.mock("@/sealing/E2EEProvider", () => ({ useE2EE: () => sealing }));
let wide = true;
vi.mock("@/frame/useNow", () => ({ useWide: () => wide }));
const signOut = vi.fn(async () => void order.push("signOut"));
vi.mock("@convex-dev/auth/react", () => ({ useAuthActions: () => ({ signOut }) }));
const router = { replace: vi.fn((to: string) => void order.push(`replace ${to}`)), refresh: vi.fn() };
vi.mock("next/navigation", () => ({ useRouter: () => router }));
const played: string[] = [];
vi.mock("@/frame/sound", () => ({ playNotify: async (id: string) => void played.push(id), playSound: async () => {} }));

const { SettingsSheet } = await import("./SettingsSheet");

const profile = { _id: "p1", name: "Ada Lind", handle: "ada", dept: "Ops", avatarColor: 3, photo: null, role: "member" };
let screen: Screen;
let closed: number;

async function open(preferences: Record<string, unknown> = {}) {
  answers.set("profiles:me", { ...profile, ...preferences });
  screen = await render(<SettingsSheet open onClose={() => closed++} />);
}
const sent = () => calls.filter(([name]) => name === "profiles:updateSettings").map(([, args]) => args);
const radio = (group: string, label: string) =>
  [...screen.container.querySelectorAll(`[aria-label="${group}"] [role=radio]`)].find((el) => el.getAttribute("aria-label") === label || el.textContent?.includes(label)) as HTMLElement;
const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));

beforeEach(() => {
  backend.reset();
  played.length = 0;
  order.length = 0;
  closed = 0;
  wide = true;
  sealing.phase = "ready";
  router.replace.mockClear();
});
afterEach(() => screen?.unmount());

describe("SettingsSheet", () => {
  test("text size: steps save one field, the ends disable their button, the current size sends nothing", async () => {
    await open({ textSize: 125 });
    await screen.click(screen.button("Appearance125% text · Kivo shape"));
    expect((screen.container.querySelector('[aria-label="Larger text"]') as HTMLButtonElement).disabled).toBe(true);
    await screen.click(radio("Text size", "125%"));
    expect(sent()).toEqual([]);
    await screen.click(screen.container.querySelector('[aria-label="Smaller text"]')!);
    expect(sent()).toEqual([{ companyId: "k1", textSize: 116 }]);
  });

  test("a stored size outside the list shows its value and the first step", async () => {
    await open({ textSize: 97 });
    await screen.click(screen.button(/^Appearance/));
    expect(screen.container.querySelector(".look-value")?.textContent).toBe("97%");
    expect(radio("Text size", "85%").className).toBe("on");
    expect((screen.container.querySelector('[aria-label="Smaller text"]') as HTMLButtonElement).disabled).toBe(true);
  });

  test("shape and reaction effect: a new shape saves, the current effect saves again", async () => {
    await open({ reactionFx: "gentle" });
    await screen.click(screen.button(/^Appearance/));
    await screen.click(radio("Message shape", "Kivo"));
    await screen.click(radio("Message shape", "Ticket"));
    await screen.click(screen.button(/^Reactions/));
    await screen.click(radio("Reaction effect", "Subtle"));
    expect(sent()).toEqual([
      { companyId: "k1", shape: "ticket" },
      { companyId: "k1", reactionFx: "gentle" },
    ]);
  });

  test("sounds: choosing plays at once, Silent plays nothing but saves, the current one only plays; taps toggle", async () => {
    await open({ notifySound: "kivo2", tapSound: false });
    await screen.click(screen.button("SoundsPlink · taps off"));
    await screen.click(radio("Notification sound", "Plink"));
    await screen.click(radio("Notification sound", "Dew"));
    await screen.click(radio("Notification sound", "Silent"));
    await screen.click(screen.container.querySelector('[role=switch][aria-label="Tap sound"]')!);
    expect(played).toEqual(["kivo2", "kivo4"]);
    expect(sent()).toEqual([
      { companyId: "k1", notifySound: "kivo4" },
      { companyId: "k1", notifySound: "off" },
      { companyId: "k1", tapSound: true },
    ]);
    expect(radio("Notification sound", "Dew").className).toContain("playing");
  });

  test("a failed save shows the backend's sentence in the status line", async () => {
    await open();
    backend.failWith(new Error("[CONVEX M(profiles:updateSettings)] Uncaught Error: Pick one of the message shapes."));
    await screen.click(screen.button(/^Appearance/));
    await screen.click(radio("Message shape", "Leaf"));
    await act(async () => {});
    expect(screen.container.querySelector("[role=status]")?.textContent).toBe("Pick one of the message shapes.");
  });

  test("profile: a blank name can't be saved; a cleared department is sent as typed and the edits reset", async () => {
    await open();
    const [name, dept] = [...screen.container.querySelectorAll<HTMLInputElement>(".settings-fields input")];
    const save = screen.button("Save profile");
    expect(save.disabled).toBe(true);
    await screen.type(name, "   ");
    expect(save.disabled).toBe(true);
    await screen.type(name, "Ada Lind");
    await screen.type(dept, "  ");
    expect(save.disabled).toBe(false);
    await screen.click(save);
    expect(sent()).toEqual([{ companyId: "k1", name: "Ada Lind", dept: "  " }]);
    expect(screen.container.querySelector("[role=status]")?.textContent).toBe("Saved");
    expect(dept.value).toBe("Ops");
  });

  test("narrow screen: the list starts with the user's card; Escape goes back, then closes", async () => {
    wide = false;
    await open();
    expect(screen.container.querySelector(".settings-me")?.textContent).toContain("@ada · Ops");
    expect(screen.buttons(/^Profile/)).toEqual([]);
    await screen.click(screen.button(/^Privacy/));
    expect(screen.container.querySelector(".settings-nav")).toBeNull();
    await escape();
    expect(screen.container.querySelector(".settings-nav")).not.toBeNull();
    expect(closed).toBe(0);
    await escape();
    expect(closed).toBe(1);
  });

  test("the privacy section reads Locked when the device is not ready", async () => {
    sealing.phase = "unlock";
    await open();
    expect(screen.text()).toContain("Locked");
    await screen.click(screen.button(/^Privacy/));
    expect(screen.container.querySelector(".enc-status")?.textContent).toBe("Locked");
  });

  test("sign out locks first, then ends the session, then goes to sign-in", async () => {
    await open();
    await screen.click(screen.button(/^Account/));
    expect(screen.text()).toContain("You're signed in as Ada Lind (@ada).");
    await screen.click(screen.button("Sign out"));
    await act(async () => {});
    expect(order).toEqual(["lock", "signOut", "replace /signin"]);
  });

  test("a failed sign-out leaves the route alone (the device stays locked)", async () => {
    signOut.mockRejectedValueOnce(new Error("offline"));
    await open();
    await screen.click(screen.button(/^Account/));
    await screen.click(screen.button("Sign out"));
    await act(async () => {});
    expect(order).toEqual(["lock"]);
    expect(router.replace).not.toHaveBeenCalled();
  });

  test("opening adds sheet-open to the document; closing removes it", async () => {
    await open();
    expect(document.documentElement.classList.contains("sheet-open")).toBe(true);
    await screen.rerender(<SettingsSheet open={false} onClose={() => {}} />);
    expect(document.documentElement.classList.contains("sheet-open")).toBe(false);
    expect(screen.container.innerHTML).toBe("");
  });
});
