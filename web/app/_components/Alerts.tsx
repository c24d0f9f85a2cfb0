"use client";

import { useConvexAuth } from "convex/react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { AlertEffects } from "@/frame/AlertEffects";
import { DueAlerts } from "@/reminders/DueAlerts";
import { useMySpaces } from "@/data/spaces";

/**
 * The page-wide alerts, fed with the signed-in user's company, preferences and spaces:
 * the frame's sounds, and the due reminders announced once however many banners show them.
 */
export function Alerts() {
  const { isAuthenticated } = useConvexAuth();
  const { companyId } = useCompany();
  const active = isAuthenticated ? companyId : null;
  const profile = useMyProfile(active);
  const spaces = useMySpaces(active);
  return (
    <>
      <AlertEffects
        signedIn={isAuthenticated}
        companyId={active}
        notifySound={profile?.notifySound}
        tapSound={profile?.tapSound}
        spaces={spaces}
      />
      <DueAlerts signedIn={isAuthenticated} notifySound={profile?.notifySound} />
    </>
  );
}
