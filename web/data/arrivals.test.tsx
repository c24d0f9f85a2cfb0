// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import { ConvexProvider, type ConvexReactClient } from "convex/react";
import { api } from "@/convex/_generated/api";
import { render, type Screen } from "@/testing/render";
import { tellByFrame } from "@/frame/frameTick";
import { useOnArrival } from "./arrivals";

// A client whose answers the test sets and announces; frames never come, so only arrivals are seen.
function fakeClient() {
  const answers = new Map<string, unknown>();
  const client = {
    transition: (_tokens: string[]) => {},
    mutation: () => Promise.resolve(),
    watchQuery: (_query: unknown, args: unknown) => ({ localQueryResult: () => answers.get(JSON.stringify(args)) }),
  };
  tellByFrame(client as unknown as ConvexReactClient);
  const arrive = (args: object, value: unknown) => {
    answers.set(JSON.stringify(args), value);
    client.transition(["list"]);
  };
  return { client: client as unknown as ConvexReactClient, arrive, other: () => client.transition(["rail"]) };
}

let screen: Screen | undefined;
afterEach(() => {
  screen?.unmount();
  screen = undefined;
});

function Watcher({ spaceId, arrived }: { spaceId: string | null; arrived: (value: unknown) => void }) {
  useOnArrival(api.messages.list, spaceId ? { spaceId } : "skip", arrived);
  return null;
}

describe("useOnArrival", () => {
  test("each new answer of its own query once, as it arrives; none while skipped or after unmounting", async () => {
    vi.stubGlobal("requestAnimationFrame", () => 0);
    try {
      const { client, arrive, other } = fakeClient();
      const arrived = vi.fn();
      const show = (spaceId: string | null) => (
        <ConvexProvider client={client}>
          <Watcher spaceId={spaceId} arrived={arrived} />
        </ConvexProvider>
      );
      screen = await render(show("S"));
      const first = [{ _id: "m1" }];
      arrive({ spaceId: "S" }, first);
      expect(arrived.mock.calls).toEqual([[first]]);
      // Another query's answer, or the same answer again: nothing new.
      arrive({ spaceId: "T" }, [{ _id: "t1" }]);
      other();
      expect(arrived).toHaveBeenCalledTimes(1);
      const second = [...first, { _id: "m2" }];
      arrive({ spaceId: "S" }, second);
      expect(arrived.mock.calls[1]).toEqual([second]);

      await screen.rerender(show(null));
      arrive({ spaceId: "S" }, [...second, { _id: "m3" }]);
      expect(arrived).toHaveBeenCalledTimes(2);
      screen.unmount();
      screen = undefined;
      arrive({ spaceId: "S" }, [{ _id: "m4" }]);
      expect(arrived).toHaveBeenCalledTimes(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
