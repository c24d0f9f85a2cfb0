"use client";

import type { ReactNode } from "react";
import { CompanySetup } from "@/accounts/CompanySetup";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { IS_APP } from "@/frame/flags";
import { ReminderAlarmSync } from "@/notes/ReminderAlarmSync";
import { EncryptionGate } from "@/sealing/EncryptionGate";
import { FeaturePieces } from "./FeaturePieces";

/**
 * The gate of every app page, given the account it checks and the company set-up
 * screen. Behind it the features' pieces of one another are filled in, and, in
 * the app build, the device's alarm schedule follows the reminders on every app page.
 */
export function AppGate({ children }: { children: ReactNode }) {
  const { companyId, loading, companies } = useCompany();
  const profile = useMyProfile(companyId);
  return (
    <EncryptionGate account={{ companiesLoading: loading, companies, profile }} companySetup={<CompanySetup />}>
      <FeaturePieces>
        {IS_APP && <ReminderAlarmSync />}
        {children}
      </FeaturePieces>
    </EncryptionGate>
  );
}
