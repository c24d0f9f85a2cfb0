// @vitest-environment happy-dom
import { useEffect } from "react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { render, type Screen } from "@/testing/render";

const bells: string[] = [];
vi.mock("./sound", () => ({
  playNotify: async (id: string) => void bells.push(id),
  playTap: () => {},
  preloadSound: () => {},
  setTapSounds: () => {},
  unlockAudio: () => {},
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
