// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act } from "react";
import { mount } from "@/testing/mount";
import { TypingRow } from "./TypingRow";

beforeEach(() => void vi.useFakeTimers({ now: 100_000 }));
afterEach(() => void vi.useRealTimers());

const face = (name: string, until: number) => ({ name, avatarColor: 1, photo: null, until });

it("drops each typist when their signal runs out, on its own clock", () => {
  const typing = [face("Ada Lovelace", 101_500), face("Bo Bench", 103_500)];
  const view = mount(<TypingRow typing={typing} />);
  expect(view.host.textContent).toContain("Ada Lovelace and Bo Bench are typing");
  act(() => void vi.advanceTimersByTime(2_000));
  expect(view.host.textContent).toContain("Bo Bench is typing");
  act(() => void vi.advanceTimersByTime(2_000));
  expect(view.host.querySelector(".typing-row")).toBeNull();
  view.unmount();
});
