"use client";

import { Suspense, type ReactNode } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { LoaderPage } from "@/frame/brand/KivoLoader";
import { IS_APP } from "@/frame/flags";
import { EncryptionGate } from "@/sealing/EncryptionGate";
import { CompanySetup, FeaturePieces, ReminderAlarmSync } from "./gatedParts";

/**
 * The gate of every app page, given the account it checks and the company set-up
 * screen. Behind it the features' pieces of one another are filled in, and, in
 * the app build, the device's alarm schedule follows the reminders on every app page.
 * All of it loads once the gate opens; the loading screen stays up meanwhile.
 */
export function AppGate({ children }: { children: ReactNode }) {
  const { companyId, loading, companies } = useCompany();
  const profile = useMyProfile(companyId);
  return (
    <EncryptionGate
      account={{ companiesLoading: loading, companies, profile }}
      companySetup={
        <Suspense fallback={<LoaderPage />}>
          <CompanySetup />
        </Suspense>
      }
    >
      <Suspense fallback={<LoaderPage />}>
        <FeaturePieces>
          {IS_APP && <ReminderAlarmSync />}
          {children}
        </FeaturePieces>
      </Suspense>
    </EncryptionGate>
  );
}
