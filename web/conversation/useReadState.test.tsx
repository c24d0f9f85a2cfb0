// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { fakeBackend } from "@/testing/fakeBackend";
import { mount } from "@/testing/mount";

const backend = fakeBackend();
vi.mock("@/data/presence", () => ({ useHeartbeat: backend.mutation("presence:heartbeat") }));
vi.mock("@/data/spaces", () => ({ useMarkRead: backend.mutation("spaces:markRead") }));
const { HEARTBEAT_MS, useHeartbeatWhileShown, useReadState } = await import("./useReadState");

let hidden = false;
Object.defineProperty(document, "visibilityState", { get: () => (hidden ? "hidden" : "visible"), configurable: true });
const setHidden = (v: boolean) =>
  act(() => {
    hidden = v;
    document.dispatchEvent(new Event("visibilitychange"));
  });
const sent = (name: string) => backend.calls.filter(([n]) => n === name).length;

beforeEach(() => {
  vi.useFakeTimers();
  backend.reset();
  hidden = false;
});
afterEach(() => vi.useRealTimers());

function Beat() {
  useHeartbeatWhileShown("s1");
  return null;
}

describe("presence", () => {
  it("beats at once and every 20 s while shown, not at all while hidden, and once on return", () => {
    const view = mount(<Beat />);
    expect(sent("presence:heartbeat")).toBe(1);
    act(() => void vi.advanceTimersByTime(HEARTBEAT_MS));
    expect(sent("presence:heartbeat")).toBe(2);
    setHidden(true);
    act(() => void vi.advanceTimersByTime(HEARTBEAT_MS * 5));
    expect(sent("presence:heartbeat")).toBe(2);
    setHidden(false);
    expect(sent("presence:heartbeat")).toBe(3);
    view.unmount();
    act(() => void vi.advanceTimersByTime(HEARTBEAT_MS * 2));
    expect(sent("presence:heartbeat")).toBe(3);
  });
});

type Props = { rowCount: number; atBottom: boolean; answered?: boolean; lastReadAt?: number };
// The newest message is always past the read mark of 500.
function Read({ rowCount, atBottom, answered = true, lastReadAt = 500 }: Props) {
  useReadState({ spaceId: "s1", openedAt: 1_000, lastReadAt, answered, newestAt: 600 + rowCount, atBottom });
  return null;
}

describe("read mark", () => {
  it("waits for the first answer, then moves only while the end of the list is in view", () => {
    const view = mount(<Read rowCount={3} atBottom answered={false} />);
    expect(sent("spaces:markRead")).toBe(0);
    view.rerender(<Read rowCount={3} atBottom />);
    expect(sent("spaces:markRead")).toBe(1);
    view.rerender(<Read rowCount={5} atBottom={false} />);
    expect(sent("spaces:markRead")).toBe(1);
    view.rerender(<Read rowCount={5} atBottom />);
    expect(sent("spaces:markRead")).toBe(2);
    view.unmount();
  });

  it("sends no mark when only the mark shown back moves, still short of the newest message", () => {
    const view = mount(<Read rowCount={3} atBottom />);
    expect(sent("spaces:markRead")).toBe(1);
    // A copy of the marks made before this mark landed.
    view.rerender(<Read rowCount={3} atBottom lastReadAt={550} />);
    expect(sent("spaces:markRead")).toBe(1);
    view.rerender(<Read rowCount={4} atBottom lastReadAt={550} />);
    expect(sent("spaces:markRead")).toBe(2);
    // Past the newest message, a new row of the same count (say, one deleted and one come) sends none.
    view.rerender(<Read rowCount={4} atBottom lastReadAt={700} />);
    view.rerender(<Read rowCount={4} atBottom={false} lastReadAt={700} />);
    view.rerender(<Read rowCount={4} atBottom lastReadAt={700} />);
    expect(sent("spaces:markRead")).toBe(2);
    view.unmount();
  });

  it("sends nothing while hidden, and marks read on return", () => {
    const view = mount(<Read rowCount={1} atBottom />);
    const before = sent("spaces:markRead");
    setHidden(true);
    view.rerender(<Read rowCount={2} atBottom />);
    expect(sent("spaces:markRead")).toBe(before);
    setHidden(false);
    expect(sent("spaces:markRead")).toBe(before + 1);
    view.unmount();
  });
});
