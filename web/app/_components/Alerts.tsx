"use client";

import { useConvexAuth } from "convex/react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/accounts/api";
import { AlertEffects } from "@/frame/AlertEffects";
import { useMySpaceRows } from "./api";

/** The frame's sounds, fed with the signed-in user's company, preferences and spaces. */
export function Alerts() {
  const { isAuthenticated } = useConvexAuth();
  const { companyId } = useCompany();
  const active = isAuthenticated ? companyId : null;
  const profile = useMyProfile(active);
  const spaces = useMySpaceRows(active);
  return (
    <AlertEffects
      signedIn={isAuthenticated}
      companyId={active}
      notifySound={profile?.notifySound}
      tapSound={profile?.tapSound}
      spaces={spaces}
    />
  );
}
