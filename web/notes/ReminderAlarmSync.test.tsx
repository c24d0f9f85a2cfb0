// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, expect, test, vi } from "vitest";
import { render } from "@/testing/render";

// The desktop web view has no native side: the plugin's calls reject, and the
// component must swallow every rejection and draw nothing.
const calls: string[] = [];
const plugin = new Proxy(
  {},
  {
    get: (_t, name: string) => (..._args: unknown[]) => {
      calls.push(name);
      return Promise.reject(Object.assign(new Error(`"ReminderAlarm" plugin is not implemented on web`), { code: "UNIMPLEMENTED" }));
    },
  },
);
vi.mock("@capacitor/core", () => ({ registerPlugin: () => plugin }));
vi.mock("@capacitor/app", () => ({ App: { addListener: () => Promise.reject(new Error("UNIMPLEMENTED")) } }));
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: vi.fn() }) }));
const state = { notes: undefined as unknown[] | undefined };
vi.mock("./useReadableNotes", () => ({ useReadableNotes: () => ({ notes: state.notes, readable: [] }) }));
vi.mock("@/data/notes", () => ({
  useDueReminders: () => [],
  useCompleteReminder: () => vi.fn(),
  useSnoozeReminder: () => vi.fn(),
}));

const { ReminderAlarmSync } = await import("./ReminderAlarmSync");

afterEach(() => {
  calls.length = 0;
});

test("every rejected call is ignored; the schedule waits for the notes and a failed one is tried again", async () => {
  const screen = await render(<ReminderAlarmSync />);
  await act(async () => {});
  expect(calls).toEqual(["addListener", "takeActions"]);
  state.notes = [];
  await screen.rerender(<ReminderAlarmSync />);
  await act(async () => {});
  expect(calls.filter((c) => c === "checkPermissions")).toHaveLength(1);
  // The rejected schedule is forgotten, so the next list change sends it again.
  state.notes = [];
  await screen.rerender(<ReminderAlarmSync />);
  await act(async () => {});
  expect(calls.filter((c) => c === "checkPermissions")).toHaveLength(2);
  expect(screen.container.innerHTML).toBe("");
  screen.unmount();
});
