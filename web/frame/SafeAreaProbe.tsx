"use client";

import { useEffect } from "react";
import { growInsets, NO_INSETS, SAFE_AREA_SIDES, type Insets } from "./safeArea";

function measure(): Insets {
  const probe = document.createElement("div");
  probe.style.cssText =
    "position:fixed;top:0;left:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
    "padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)";
  document.body.appendChild(probe);
  const style = getComputedStyle(probe);
  const insets: Insets = {
    top: parseFloat(style.paddingTop),
    bottom: parseFloat(style.paddingBottom),
    left: parseFloat(style.paddingLeft),
    right: parseFloat(style.paddingRight),
  };
  probe.remove();
  return insets;
}

export function SafeAreaProbe() {
  useEffect(() => {
    let seen = NO_INSETS;
    const update = () => {
      const result = growInsets(seen, measure());
      seen = result.seen;
      for (const side of result.changed) {
        document.documentElement.style.setProperty(`--sa-${side}`, `${seen[side]}px`);
      }
    };
    update();
    const timer = window.setTimeout(update, 400);
    window.addEventListener("resize", update);
    window.addEventListener("orientationchange", update);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("resize", update);
      window.removeEventListener("orientationchange", update);
    };
  }, []);
  return null;
}

export { SAFE_AREA_SIDES };
