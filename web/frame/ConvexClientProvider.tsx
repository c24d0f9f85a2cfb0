"use client";

import type { ReactNode } from "react";
import { ConvexAuthProvider } from "@convex-dev/auth/react";
import { backendClient } from "./backendClient";

/** The page's one backend client, with its auth state, for everything below. */
export function ConvexClientProvider({ children }: { children: ReactNode }) {
  return <ConvexAuthProvider client={backendClient}>{children}</ConvexAuthProvider>;
}
