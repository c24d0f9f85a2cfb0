"use client";

import { useEffect, useState, type ReactNode } from "react";
import { useRouter } from "next/navigation";
import { useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import { inCompany, useCompany } from "@/accounts/CompanyProvider";
import { CompanySetup } from "@/accounts/CompanySetup";
import { LoaderPage } from "@/frame/brand/KivoLoader";
import { IS_APP } from "@/frame/flags";
import { useE2EE } from "./E2EEProvider";
import { EncryptionSetup } from "./EncryptionSetup";
import { pageWait, prefersReducedMotion } from "./pageWait";
import { gateView } from "./gateView";

/** Stands in front of an app page until sign-in, company, onboarding and keys are in place. */
export function EncryptionGate({ children }: { children: ReactNode }) {
  const { phase } = useE2EE();
  const { companyId, loading, companies } = useCompany();
  const profile = useQuery(api.profiles.me, inCompany(companyId));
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

  const view = gateView({ waited, phase, companiesLoading: loading, companies, profile });
  if (view === "company-setup") return <CompanySetup />;
  if (view === "loader") return <LoaderPage label={notOnboarded ? "Setting things up" : undefined} />;
  if (view === "page") return <>{children}</>;
  return <EncryptionSetup mode={view} />;
}
