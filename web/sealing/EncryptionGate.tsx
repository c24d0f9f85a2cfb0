"use client";

import { Suspense, lazy, useEffect, useState, type ReactNode } from "react";
import { useRouter } from "next/navigation";
import { LoaderPage } from "@/frame/brand/KivoLoader";
import { IS_APP } from "@/frame/flags";
import { useE2EE } from "./E2EEProvider";
import { pageWait, prefersReducedMotion } from "./pageWait";
import { gateView } from "./gateView";

// Only a signed-in device without its keys sees it: a signed-out page never loads it.
const EncryptionSetup = lazy(() => import("./EncryptionSetup").then((m) => ({ default: m.EncryptionSetup })));

/** What the gate needs of the account; the page that composes the gate reads it. */
export type GateAccount = {
  companiesLoading: boolean;
  companies: readonly unknown[] | undefined;
  /** The profile in the active company: undefined while loading or without a company. */
  profile: { name: string; onboardedAt?: number } | null | undefined;
};

export type EncryptionGateProps = {
  account: GateAccount;
  /** Shown to a signed-in user who belongs to no company yet. */
  companySetup: ReactNode;
  children: ReactNode;
};

/** Stands in front of an app page until sign-in, company, onboarding and keys are in place. */
export function EncryptionGate({ account, companySetup, children }: EncryptionGateProps) {
  const { phase } = useE2EE();
  const { companiesLoading, companies, profile } = account;
  const router = useRouter();
  // Taken when the gate is first shown: once one gate has waited, later ones do not.
  const [waited, setWaited] = useState(() => pageWait.isOver());

  useEffect(() => {
    if (waited) return;
    return pageWait.start(() => setWaited(true), prefersReducedMotion());
  }, [waited]);

  const notOnboarded = profile !== undefined && profile !== null && !profile.onboardedAt;
  useEffect(() => {
    if (notOnboarded) router.replace("/welcome");
  }, [notOnboarded, router]);
  useEffect(() => {
    if (IS_APP && phase === "signed-out") router.replace("/signin");
  }, [phase, router]);

  const view = gateView({ waited, phase, companiesLoading, companies, profile });
  if (view === "company-setup") return <>{companySetup}</>;
  if (view === "loader") return <LoaderPage label={notOnboarded ? "Setting things up" : undefined} />;
  if (view === "page") return <>{children}</>;
  return (
    <Suspense fallback={<LoaderPage />}>
      <EncryptionSetup mode={view} personName={profile?.name} />
    </Suspense>
  );
}
