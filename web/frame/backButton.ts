// What the native back button does, decided from the page state alone.

export const OVERLAY_SELECTOR = '[role="dialog"], [role="menu"], .create-scrim, .thread-panel';

export type BackAction =
  | { kind: "escape" }
  | { kind: "replace"; to: "/" }
  | { kind: "back" }
  | { kind: "minimize" };

export function backButtonAction(opts: {
  overlayOpen: boolean;
  pathname: string;
  search: string;
  canGoBack: boolean;
}): BackAction {
  if (opts.overlayOpen) return { kind: "escape" };
  const path = opts.pathname !== "/" && opts.pathname.endsWith("/") ? opts.pathname.slice(0, -1) : opts.pathname;
  const hasTab = new URLSearchParams(opts.search).has("tab");
  if (path === "/notes" || path === "/reminders" || (path === "/" && hasTab)) return { kind: "replace", to: "/" };
  if (path !== "/" && opts.canGoBack) return { kind: "back" };
  if (path !== "/") return { kind: "replace", to: "/" };
  return { kind: "minimize" };
}
