// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { render, type Screen } from "@/testing/render";

const pushed: string[] = [];
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: (to: string) => pushed.push(to), replace: () => {} }) }));

let creating: ((value: string) => void) | null = null;
const created: unknown[] = [];
vi.mock("@/data/companies", () => ({
  useCreateCompany: () => (args: unknown) => {
    created.push(args);
    return new Promise((resolve) => (creating = resolve));
  },
}));

const companies = [
  { _id: "k1", name: "Korvel", mark: "K", role: "admin" as const },
  { _id: "k2", name: "Moss Studio", mark: "MS", role: "member" as const },
];
const switched: string[] = [];
let active: (typeof companies)[number] | null = companies[0];
vi.mock("./CompanyProvider", async (original) => ({
  ...(await original<typeof import("./CompanyProvider")>()),
  useCompany: () => ({ company: active, companyId: active?._id ?? null, companies, switchTo: (id: string) => switched.push(id), loading: false }),
}));

const { CompanySwitcher } = await import("./CompanySwitcher");

let screen: Screen;
beforeEach(() => {
  pushed.length = 0;
  switched.length = 0;
  created.length = 0;
  active = companies[0];
});
afterEach(() => screen?.unmount());

const menu = () => screen.container.querySelector('[role="menu"]');
const escape = () => act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));

describe("CompanySwitcher", () => {
  test("lists the companies with the admin mark and the tick on the active one", async () => {
    screen = await render(<CompanySwitcher />);
    const button = screen.container.querySelector(".co-button")!;
    expect(button.getAttribute("aria-expanded")).toBe("false");
    await screen.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    const items = [...screen.container.querySelectorAll(".co-item")];
    expect(items.map((i) => i.textContent)).toEqual(["KKorvelAdmin", "MSMoss Studio", "+New company"]);
    expect(items[0].classList.contains("is-on")).toBe(true);
    expect(items[0].querySelector(".co-tick")).not.toBeNull();
    expect(items[1].querySelector(".co-tick")).toBeNull();
  });

  test("choosing the active company only closes; another switches and goes home", async () => {
    screen = await render(<CompanySwitcher />);
    await screen.click(screen.container.querySelector(".co-button")!);
    await screen.click(screen.container.querySelectorAll(".co-item")[0]);
    expect(menu()).toBeNull();
    expect([switched, pushed]).toEqual([[], []]);
    await screen.click(screen.container.querySelector(".co-button")!);
    await screen.click(screen.container.querySelectorAll(".co-item")[1]);
    expect([switched, pushed]).toEqual([["k2"], ["/"]]);
  });

  test("Escape and a press outside close the menu", async () => {
    screen = await render(<CompanySwitcher />);
    await screen.click(screen.container.querySelector(".co-button")!);
    await escape();
    expect(menu()).toBeNull();
    await screen.click(screen.container.querySelector(".co-button")!);
    await act(async () => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(menu()).toBeNull();
  });

  test("renders nothing without an active company", async () => {
    active = null;
    screen = await render(<CompanySwitcher />);
    expect(screen.container.innerHTML).toBe("");
  });

  test("New company: blank names can't be sent, creating switches and goes home, Escape closes even while busy", async () => {
    screen = await render(<CompanySwitcher />);
    await screen.click(screen.container.querySelector(".co-button")!);
    await screen.click(screen.button("+New company"));
    const dialog = screen.container.querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute("aria-label")).toBe("New company");
    const [name, dept] = [...dialog.querySelectorAll("input")] as HTMLInputElement[];
    expect(document.activeElement).toBe(name);
    await screen.type(name, "   ");
    expect(screen.button("Create").disabled).toBe(true);
    await screen.type(name, "Third Co");
    await screen.type(dept, "   ");
    await screen.click(screen.button("Create"));
    expect(created).toEqual([{ name: "Third Co" }]);
    expect(screen.button("Creating…").disabled).toBe(true);
    expect(screen.button("Cancel").disabled).toBe(true);
    await act(async () => creating!("k3"));
    expect([switched, pushed]).toEqual([["k3"], ["/"]]);
    expect(screen.container.querySelector('[role="dialog"]')).toBeNull();

    await screen.click(screen.container.querySelector(".co-button")!);
    await screen.click(screen.button("+New company"));
    const again = screen.container.querySelector('[role="dialog"]')!;
    await screen.type(again.querySelector("input")!, "Fourth");
    await screen.click(screen.button("Create"));
    await escape();
    expect(screen.container.querySelector('[role="dialog"]')).toBeNull();
  });
});
