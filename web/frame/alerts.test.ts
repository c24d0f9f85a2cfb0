// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";
import { isTapTarget, unreadRings, unreadTotal, type Remembered } from "./alerts";

describe("the tap target rule", () => {
  document.body.innerHTML = `
    <button id="b"><span id="inner">x</span></button>
    <button id="off" disabled>no</button>
    <a id="bare">no address</a>
    <div class="card"><div role="switch"><i id="sw"></i></div></div>
    <p id="text">text</p>`;
  test.each([
    ["inside a button", "inner", true],
    ["a disabled button", "off", false],
    ["a link without an address", "bare", false],
    ["inside a switch in a card", "sw", true],
    ["plain text", "text", false],
  ])("%s", (_what, id, taps) => {
    expect(isTapTarget(document.getElementById(id))).toBe(taps);
  });
});

describe("the unread bell", () => {
  function rings(totals: (number | null)[], companies?: string[]) {
    let r: Remembered = null;
    return totals.map((t, i) => {
      const { ring, next } = unreadRings(r, companies?.[i] ?? "c1", t);
      r = next;
      return ring;
    });
  }
  test("3, 3, 5, 4, 6 rings at 5 and 6 only; loading in between changes nothing", () => {
    expect(rings([3, 3, null, 5, 4, 6])).toEqual([false, false, false, true, false, true]);
  });
  test("switching to a company with more unread is silent; a rise there then rings", () => {
    expect(rings([1, 9, 10], ["c1", "c2", "c2"])).toEqual([false, false, true]);
  });
  test("the conversation being read is left out of the total", () => {
    const rows = [{ _id: "a", unread: 2 }, { _id: "open", unread: 5 }];
    expect(unreadTotal(rows, "open")).toBe(2);
    expect(unreadTotal(undefined, null)).toBeNull();
  });
});
