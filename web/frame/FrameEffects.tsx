"use client";

import { NavTracker } from "./navigation";
import { BackButtonBridge } from "./BackButtonBridge";
import { SafeAreaProbe } from "./SafeAreaProbe";

/** The frame's invisible effects, mounted once beside every page. */
export function FrameEffects() {
  return (
    <>
      <NavTracker />
      <BackButtonBridge />
      <SafeAreaProbe />
    </>
  );
}
