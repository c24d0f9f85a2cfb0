"use client";

import type { ReactNode } from "react";

// Placeholder of the company provider: passes its children through until the
// active-company logic lands.
export function CompanyProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
