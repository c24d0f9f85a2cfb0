// @vitest-environment happy-dom
import { useEffect } from "react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { render, type Screen } from "@/testing/render";

const bells: string[] = [];
/** What the page asked of the audio engine besides bells. */
const engine: string[] = [];
vi.mock("./sound", () => ({
  playNotify: async (id: string) => void bells.push(id),
  playTap: () => void engine.push("tap"),
  preloadSound: (id: string) => void engine.push(`preload ${id}`),
  setTapSounds: () => {},
  unlockAudio: () => void engine.push("unlock"),
}));
const { AlertEffects } = await import("./AlertEffects");
const { ReadingSpaceProvider, useReadingSpace } = await import("./readingSpace");

// What the open conversation does: tells the page which space is being read.
function Reading({ spaceId }: { spaceId: string }) {
  const reading = useReadingSpace();
  useEffect(() => {
    reading?.set(spaceId);
    return () => reading?.set(null);
  }, [reading, spaceId]);
  return null;
}

const page = (unread: { s1: number; s2: number }) => (
  <ReadingSpaceProvider>
    <Reading spaceId="s1" />
    <AlertEffects signedIn companyId="k1" notifySound="kivo2" tapSound={false} spaces={[{ _id: "s1", unread: unread.s1 }, { _id: "s2", unread: unread.s2 }]} />
  </ReadingSpaceProvider>
);

let screen: Screen;
beforeEach(() => {
  bells.length = 0;
  engine.length = 0;
});
afterEach(() => screen?.unmount());

test("a message arriving in the conversation being read rings no bell; one elsewhere does", async () => {
  screen = await render(page({ s1: 0, s2: 0 }));
  await screen.rerender(page({ s1: 1, s2: 0 }));
  expect(bells).toEqual([]);
  await screen.rerender(page({ s1: 1, s2: 1 }));
  expect(bells).toEqual(["kivo2"]);
});

test("two pages hold their own record: reading in one leaves the other ringing", async () => {
  screen = await render(page({ s1: 0, s2: 0 }));
  const other = await render(
    <ReadingSpaceProvider>
      <AlertEffects signedIn companyId="k1" notifySound="kivo1" tapSound={false} spaces={[{ _id: "s1", unread: 0 }]} />
    </ReadingSpaceProvider>,
  );
  await other.rerender(
    <ReadingSpaceProvider>
      <AlertEffects signedIn companyId="k1" notifySound="kivo1" tapSound={false} spaces={[{ _id: "s1", unread: 1 }]} />
    </ReadingSpaceProvider>,
  );
  other.unmount();
  expect(bells).toEqual(["kivo1"]);
});

test.each([
  { signedIn: false, expected: [] },
  { signedIn: true, expected: ["preload kivo3", "unlock", "tap"] },
])("signed in $signedIn: the bell is made ready and a press wakes the engine only once signed in", async ({ signedIn, expected }) => {
  screen = await render(
    <ReadingSpaceProvider>
      <AlertEffects signedIn={signedIn} companyId={signedIn ? "k1" : null} notifySound="kivo3" tapSound spaces={undefined} />
      <button type="button">Press</button>
    </ReadingSpaceProvider>,
  );
  const button = document.querySelector("button");
  button?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
  expect(engine).toEqual(expected);
});

test("signing in makes the bell ready without a press", async () => {
  const at = (signedIn: boolean) => (
    <ReadingSpaceProvider>
      <AlertEffects signedIn={signedIn} companyId={signedIn ? "k1" : null} notifySound="kivo2" tapSound={false} spaces={undefined} />
    </ReadingSpaceProvider>
  );
  screen = await render(at(false));
  expect(engine).toEqual([]);
  await screen.rerender(at(true));
  expect(engine).toEqual(["preload kivo2"]);
});
