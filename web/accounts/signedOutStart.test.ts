import { describe, expect, it } from "vitest";
import { SESSION_KEY_PREFIX, signedOutStartScript } from "./signedOutStart";

// Runs the script against a window with the given stored keys and address; returns where it went.
function start(keys: string[] | "unreadable", search = ""): string | null {
  let went: string | null = null;
  const storage =
    keys === "unreadable"
      ? undefined
      : { length: keys.length, key: (i: number) => keys[i] ?? null };
  const window = {
    get localStorage() {
      if (!storage) throw new DOMException("denied", "SecurityError");
      return storage;
    },
  };
  const location = { search, replace: (to: string) => void (went = to) };
  new Function("window", "location", signedOutStartScript)(window, location);
  return went;
}

describe("the start page's signed-out script", () => {
  const backendKey = `${SESSION_KEY_PREFIX}http1270013210`;
  it.each([
    ["nothing stored", [], "", "/signin"],
    ["only other keys (a refresh token, settings)", ["__convexAuthRefreshToken_http1270013210", "kivo:theme"], "", "/signin"],
    ["a session for this backend", [backendKey], "", null],
    ["a session for another backend", [`${SESSION_KEY_PREFIX}httpsexampleconvexcloud`], "", null],
    ["a session among other keys", ["kivo:theme", backendKey], "", null],
    ["a sign-in code in the address", [], "?code=123456", null],
    ["another query", [], "?invite=abc", "/signin"],
  ])("%s", (_case, keys, search, expected) => {
    expect(start(keys as string[], search as string)).toBe(expected);
  });

  it("leaves the page alone when storage cannot be read", () => {
    expect(start("unreadable")).toBeNull();
  });
});
