// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import { COMPANY_KEY, pickActive, readStoredCompany, storeCompany, subscribeStoredCompany } from "./activeCompany";

const co = (id: string) => ({ _id: id, name: id, mark: id[0], role: "member" as const });
const list = { companies: [co("a"), co("b"), co("c")], activeId: "b" };

describe("pickActive", () => {
  test.each([
    ["the stored id when listed", list, "c", "c"],
    ["activeId when the stored id is not listed", list, "zzz", "b"],
    ["activeId without a stored id", list, null, "b"],
    ["the first when activeId is not listed", { ...list, activeId: "gone" }, "zzz", "a"],
    ["the first when activeId is null", { ...list, activeId: null }, null, "a"],
  ] as const)("%s", (_what, l, stored, id) => {
    expect(pickActive(l, stored)?._id).toBe(id);
  });

  test("none while the list is missing or empty", () => {
    expect(pickActive(undefined, "a")).toBeNull();
    expect(pickActive({ companies: [], activeId: null }, "a")).toBeNull();
  });
});

describe("the stored company", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  test("a switch tells every reader of this window at once and is stored", () => {
    const seen: (string | null)[] = [];
    const stop = subscribeStoredCompany(() => seen.push(readStoredCompany()));
    storeCompany("k2");
    expect(seen).toEqual(["k2"]);
    expect(localStorage.getItem(COMPANY_KEY)).toBe("k2");
    stop();
    storeCompany("k3");
    expect(seen).toEqual(["k2"]);
  });

  test("another window's change arrives through the storage event", () => {
    let calls = 0;
    const stop = subscribeStoredCompany(() => calls++);
    localStorage.setItem(COMPANY_KEY, "other");
    window.dispatchEvent(new StorageEvent("storage", { key: COMPANY_KEY }));
    expect(calls).toBe(1);
    expect(readStoredCompany()).toBe("other");
    stop();
  });

  test("storage that throws reads as no stored id, and a failed write still tells readers", () => {
    // Storage switched off: even reaching it throws.
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new Error("denied");
    });
    let calls = 0;
    const stop = subscribeStoredCompany(() => calls++);
    expect(() => storeCompany("k9")).not.toThrow();
    expect(calls).toBe(1);
    expect(readStoredCompany()).toBeNull();
    stop();
  });
});
