// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { LINKED_DELAY_MS, useLinkedMessage } from "./useLinkedMessage";
import { mount } from "@/testing/mount";

type Props = { ready: boolean; show(id: string): boolean; toast(text: string): void };
function Linked(props: Props) {
  useLinkedMessage(props);
  return null;
}

describe("useLinkedMessage", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    window.history.replaceState(null, "", "/loop?s=1&m=msg-7");
  });
  afterEach(() => vi.useRealTimers());

  it("shows the linked message once the list is ready and takes it out of the address", () => {
    const show = vi.fn(() => true);
    const toast = vi.fn();
    const m = mount(<Linked ready={false} show={show} toast={toast} />);
    m.rerender(<Linked ready show={show} toast={toast} />);
    expect(window.location.search).toBe("?s=1");
    act(() => vi.advanceTimersByTime(LINKED_DELAY_MS));
    expect(show).toHaveBeenCalledExactlyOnceWith("msg-7");
    expect(toast).not.toHaveBeenCalled();
    m.unmount();
  });

  it("still looks when the handlers or readiness change before the look-up, using the newest handlers", () => {
    const first = vi.fn(() => true);
    const m = mount(<Linked ready show={first} toast={vi.fn()} />);
    const newer = vi.fn(() => false);
    const toast = vi.fn();
    m.rerender(<Linked ready={false} show={newer} toast={toast} />);
    m.rerender(<Linked ready show={newer} toast={toast} />);
    act(() => vi.advanceTimersByTime(LINKED_DELAY_MS));
    expect(first).not.toHaveBeenCalled();
    expect(newer).toHaveBeenCalledExactlyOnceWith("msg-7");
    expect(toast).toHaveBeenCalledExactlyOnceWith("That message is further back than what's loaded here.");
    m.unmount();
  });

  it("does nothing after the conversation closes", () => {
    const show = vi.fn(() => true);
    const m = mount(<Linked ready show={show} toast={vi.fn()} />);
    m.unmount();
    act(() => vi.advanceTimersByTime(LINKED_DELAY_MS));
    expect(show).not.toHaveBeenCalled();
  });
});
