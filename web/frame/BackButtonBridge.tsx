"use client";

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { IS_APP } from "./flags";
import { backButtonAction, OVERLAY_SELECTOR } from "./backButton";

export function BackButtonBridge() {
  const router = useRouter();
  useEffect(() => {
    if (!IS_APP) return;
    let handle: { remove: () => Promise<void> } | null = null;
    let unmounted = false;

    void (async () => {
      const { App } = await import("@capacitor/app");
      const registered = await App.addListener("backButton", ({ canGoBack }) => {
        const action = backButtonAction({
          overlayOpen: document.querySelector(OVERLAY_SELECTOR) !== null,
          pathname: window.location.pathname,
          search: window.location.search,
          canGoBack,
        });
        switch (action.kind) {
          case "escape":
            document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
            break;
          case "replace":
            router.replace(action.to);
            break;
          case "back":
            window.history.back();
            break;
          case "minimize":
            App.minimizeApp().catch(() => {});
            break;
        }
      });
      if (unmounted) void registered.remove().catch(() => {});
      else handle = registered;
    })();

    return () => {
      unmounted = true;
      if (handle) void handle.remove().catch(() => {});
    };
  }, [router]);
  return null;
}
