"use client";

import type { ReactNode } from "react";

// Placeholder of the sealing provider: passes its children through until the key
// lifecycle lands.
export function E2EEProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
