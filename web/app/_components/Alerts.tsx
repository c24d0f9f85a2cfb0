"use client";

import { useMemo } from "react";
import { useConvexAuth } from "convex/react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/accounts/api";
import { AlertEffects } from "@/frame/AlertEffects";
import { useDueReminderList, useMySpaceRows } from "./api";

/** The frame's sounds, fed with the signed-in user's company, preferences, spaces and due reminders. */
export function Alerts() {
  const { isAuthenticated } = useConvexAuth();
  const { companyId } = useCompany();
  const active = isAuthenticated ? companyId : null;
  const profile = useMyProfile(active);
  const spaces = useMySpaceRows(active);
  const due = useDueReminderList(isAuthenticated);
  const dueIds = useMemo(() => due?.map((r) => r._id as string), [due]);
  return (
    <AlertEffects
      signedIn={isAuthenticated}
      companyId={active}
      notifySound={profile?.notifySound}
      tapSound={profile?.tapSound}
      spaces={spaces}
      dueIds={dueIds}
    />
  );
}
