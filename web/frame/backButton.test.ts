import { describe, expect, it } from "vitest";
import { backButtonAction, type BackAction } from "./backButton";

type Case = [string, { overlayOpen?: boolean; pathname: string; search?: string; canGoBack?: boolean }, BackAction];

describe("backButtonAction", () => {
  it.each<Case>([
    ["an open overlay only closes it", { overlayOpen: true, pathname: "/s", search: "?id=1", canGoBack: true }, { kind: "escape" }],
    ["an open overlay on home does not minimise", { overlayOpen: true, pathname: "/" }, { kind: "escape" }],
    ["notes goes home", { pathname: "/notes", canGoBack: true }, { kind: "replace", to: "/" }],
    ["notes with a trailing slash goes home", { pathname: "/notes/" }, { kind: "replace", to: "/" }],
    ["reminders goes home", { pathname: "/reminders", search: "?focus=n1" }, { kind: "replace", to: "/" }],
    ["a tab on home goes to plain home", { pathname: "/", search: "?tab=loop", canGoBack: true }, { kind: "replace", to: "/" }],
    ["a conversation with history goes back", { pathname: "/s", search: "?id=1", canGoBack: true }, { kind: "back" }],
    ["a conversation with a trailing slash and history goes back", { pathname: "/s/", search: "?id=1", canGoBack: true }, { kind: "back" }],
    ["a conversation without history goes home", { pathname: "/s", search: "?id=1", canGoBack: false }, { kind: "replace", to: "/" }],
    ["details without history goes home", { pathname: "/info" }, { kind: "replace", to: "/" }],
    ["plain home minimises", { pathname: "/", canGoBack: true }, { kind: "minimize" }],
    ["home with another parameter minimises", { pathname: "/", search: "?x=1" }, { kind: "minimize" }],
  ])("%s", (_name, input, expected) => {
    expect(backButtonAction({ overlayOpen: false, search: "", canGoBack: false, ...input })).toEqual(expected);
  });
});
