"use client";

import type { ReactNode } from "react";
import { ConvexAuthProvider } from "@convex-dev/auth/react";
import { backendClient } from "./backendClient";
import { E2EEProvider } from "@/sealing/E2EEProvider";
import { CompanyProvider } from "@/accounts/CompanyProvider";
import { NavTracker } from "./navigation";
import { BackButtonBridge } from "./BackButtonBridge";
import { AlertEffects } from "./AlertEffects";
import { SafeAreaProbe } from "./SafeAreaProbe";

export function ConvexClientProvider({ children }: { children: ReactNode }) {
  return (
    <ConvexAuthProvider client={backendClient}>
      <E2EEProvider>
        <CompanyProvider>
          <NavTracker />
          <BackButtonBridge />
          <AlertEffects />
          <SafeAreaProbe />
          {children}
        </CompanyProvider>
      </E2EEProvider>
    </ConvexAuthProvider>
  );
}
